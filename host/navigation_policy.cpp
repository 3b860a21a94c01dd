/*
 * Classifies addresses by scheme and host for the web view's navigation, for the bridge and for
 * the host's opener.
 */
#include "host/navigation_policy.h"

#include "host/asset_scheme_handler.h"

namespace velatto::host {

NavigationDecision decideNavigation(const QUrl &url) {
  // Schemes are compared lower-cased, so "HTTPS" and "https" take the same branch.
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("about") || scheme == QLatin1String("blob") ||
      scheme == QLatin1String("data")) {
    return NavigationDecision::Inside;
  }
  if (scheme == QLatin1String(kAppScheme)) {
    return url.host() == QLatin1String(kAppHost) ? NavigationDecision::Inside
                                                 : NavigationDecision::Cancel;
  }
  if (openerMayOpen(url)) return NavigationDecision::OpenExternal;
  return NavigationDecision::Cancel;
}

bool bridgeAllowedFor(const QUrl &url) {
  return url.isValid() && url.scheme().toLower() == QLatin1String(kAppScheme) &&
         url.host() == QLatin1String(kAppHost);
}

bool openerMayOpen(const QUrl &url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    // An http address without a host, such as "http:foo", is refused.
    return !url.host().isEmpty();
  }
  return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
}

}  // namespace velatto::host
