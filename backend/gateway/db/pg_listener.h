#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <expected>
#include <memory>

struct pg_conn;

namespace velatto::backend {

// A dedicated connection that LISTENs on some channels and re-emits each NOTIFY.
// Reconnects on its own (without blocking) if the server drops it; notices sent meanwhile are
// lost, so `reconnected` tells listeners to catch up.
class PgListener : public QObject {
  Q_OBJECT

 public:
  static std::expected<std::unique_ptr<PgListener>, QString> open(const QByteArray &connInfo,
                                                                  QByteArrayList channels);
  ~PgListener() override;

 signals:
  void notified(const QByteArray &channel, const QByteArray &payload);
  void reconnected();

 private:
  PgListener(QByteArray connInfo, QByteArrayList channels);
  std::expected<void, QString> connectAndListen();
  std::expected<void, QString> listenOn(pg_conn *connection);
  QCoro::Task<> reconnect();
  void onReadable();
  void lost();

  QByteArray connInfo_;
  QByteArrayList channels_;
  pg_conn *connection_ = nullptr;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer retry_;
};

}  // namespace velatto::backend
