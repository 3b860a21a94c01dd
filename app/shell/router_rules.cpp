/*
 * Decides which addresses the program handles itself and which screen a path shows, as pure
 * functions over paths, URLs and login state.
 */
#include "app/shell/router_rules.h"

namespace velatto::shell {

namespace {
bool sameOrigin(const QUrl &a, const QUrl &b) {
  // QUrl gives -1 for an unset port, so an address with an explicit default port is a different
  // origin from one without.
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}
}  // namespace

bool isInAppPath(const QString &path) {
  QString p = path;
  // Only one trailing slash is dropped, and never from "/" itself.
  if (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  return p == QLatin1String("/") || p == QLatin1String("/login") || p == QLatin1String("/painel") ||
         p == QLatin1String("/painel/vendas");
}

std::optional<QString> inAppTarget(const QString &url, const QUrl &current) {
  // Relative addresses resolve against the current page; e.g. "vendas?x=1" at "/painel/" becomes
  // "/painel/vendas?x=1".
  const QUrl resolved = current.resolved(QUrl(url));
  if (!resolved.isValid() || !sameOrigin(resolved, current) || !isInAppPath(resolved.path())) {
    return std::nullopt;
  }
  QString target = resolved.path(QUrl::FullyEncoded);
  if (resolved.hasQuery()) target += u'?' + resolved.query(QUrl::FullyEncoded);
  if (resolved.hasFragment()) target += u'#' + resolved.fragment(QUrl::FullyEncoded);
  return target;
}

QUrl externalAddress(const QString &url, const QUrl &webPanelBase, const QUrl &appOrigin) {
  QUrl resolved = webPanelBase.resolved(QUrl(url));
  // Only the app's own origin is rewritten; the rebuilt address keeps the web panel's scheme, host
  // and port.
  if (sameOrigin(resolved, appOrigin)) {
    QUrl rebuilt = webPanelBase;
    rebuilt.setPath(resolved.path(QUrl::FullyEncoded), QUrl::StrictMode);
    rebuilt.setQuery(resolved.hasQuery() ? resolved.query(QUrl::FullyEncoded) : QString());
    rebuilt.setFragment(resolved.hasFragment() ? resolved.fragment(QUrl::FullyEncoded) : QString());
    resolved = rebuilt;
  }
  return resolved;
}

RouteDecision guardRoute(const QString &path, const GuardState &state) {
  if (path == QLatin1String("/login") || path == QLatin1String("/login/")) {
    return {Screen::Login, std::nullopt};
  }
  // Loading shows a spinner without redirect; loaded with no profile sends to /login; staff acting
  // for a park on any path not starting with "/painel" land on /painel/vendas.
  if (state.loading || !state.hasProfile) {
    if (!state.loading) return {Screen::Spinner, QStringLiteral("/login")};
    return {Screen::Spinner, std::nullopt};
  }
  if (state.actsForTenant) {
    if (!path.startsWith(QLatin1String("/painel"))) {
      return {Screen::Shell, QStringLiteral("/painel/vendas")};
    }
    return {Screen::Shell, std::nullopt};
  }
  return {Screen::NonStaff, std::nullopt};
}

}  // namespace velatto::shell
