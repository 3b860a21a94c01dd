#pragma once

#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;
class QWebChannel;

namespace velatto::host {

// The window `principal`: created hidden and maximized, shown when a page load finishes.
class MainWindow final : public QWidget {
  Q_OBJECT

 public:
  MainWindow(QWebEngineProfile *profile, QWebChannel *channel, QWidget *parent = nullptr);

  QWebEngineView *view() const { return view_; }
  // Un-minimizes and focuses the window; asked for by a second instance.
  void bringForward();

 signals:
  void firstLoadFinished();

 private:
  QWebEngineView *view_;
  bool loadedOnce_ = false;
};

}  // namespace velatto::host
