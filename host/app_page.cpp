#include "host/app_page.h"

#include "host/navigation_policy.h"
#include "host/system_opener.h"

#include <QWebChannel>

namespace velatto::host {

AppPage::AppPage(QWebEngineProfile *profile, QWebChannel *channel, QObject *parent)
    : QWebEnginePage(profile, parent), channel_(channel) {
  setWebChannel(channel_);
  // Navigations that never ask (history, a document replacing itself) are caught once committed;
  // the bridge itself also refuses calls while the page is not ours.
  connect(this, &QWebEnginePage::urlChanged, this, &AppPage::attachBridgeFor);
}

void AppPage::attachBridgeFor(const QUrl &url) {
  QWebChannel *wanted = bridgeAllowedFor(url) ? channel_.data() : nullptr;
  if (webChannel() != wanted) setWebChannel(wanted);
}

bool AppPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) {
  switch (decideNavigation(url)) {
    case NavigationDecision::Inside:
      // Decided before the new document exists, so it is created with or without the channel.
      if (isMainFrame) attachBridgeFor(url);
      return true;
    case NavigationDecision::OpenExternal:
      SystemOpener::openUrl(url);
      return false;
    case NavigationDecision::Cancel:
      return false;
  }
  return false;
}

QWebEnginePage *AppPage::createWindow(WebWindowType) {
  // The page replaces window.open itself; anything that still gets here opens nothing.
  return nullptr;
}

}  // namespace velatto::host
