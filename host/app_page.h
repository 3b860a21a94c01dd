#pragma once

#include <QPointer>
#include <QWebEnginePage>

class QWebChannel;

namespace velatto::host {

// The main web view's page: applies the navigation policy to every navigation, including ones
// the page's own link handling did not catch, and never opens a second window. The bridge's web
// channel is attached only while the main frame shows one of our own documents.
class AppPage final : public QWebEnginePage {
  Q_OBJECT

 public:
  AppPage(QWebEngineProfile *profile, QWebChannel *channel, QObject *parent = nullptr);

 protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage *createWindow(WebWindowType type) override;

 private:
  void attachBridgeFor(const QUrl &url);

  QPointer<QWebChannel> channel_;
};

}  // namespace velatto::host
