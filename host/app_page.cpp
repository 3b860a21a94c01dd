#include "host/app_page.h"

#include "host/navigation_policy.h"
#include "host/system_opener.h"

namespace velatto::host {

bool AppPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool) {
  switch (decideNavigation(url)) {
    case NavigationDecision::Inside:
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
