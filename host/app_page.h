#pragma once

#include <QWebEnginePage>

namespace velatto::host {

// The main web view's page: applies the navigation policy to every navigation, including ones
// the page's own link handling did not catch, and never opens a second window.
class AppPage final : public QWebEnginePage {
  Q_OBJECT

 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage *createWindow(WebWindowType type) override;
};

}  // namespace velatto::host
