#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <initializer_list>
#include <memory>

namespace velatto::backend {

// Turns SIGINT/SIGTERM (or any given signals) into a Qt signal on the event loop, through a
// self-pipe, so shutdown runs as ordinary code.
class UnixSignalWatcher : public QObject {
  Q_OBJECT

 public:
  explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers);
  ~UnixSignalWatcher() override;

 signals:
  void received(int signalNumber);

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace velatto::backend
