#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace velatto::shell {

// The four paths that stay inside the program ("/", "/login", "/painel", "/painel/vendas"), each
// with or without a trailing "/"; query and fragment do not matter.
bool isInAppPath(const QString &path);

// Where a push/replace of `url` goes when the page is at `current`: the in-app path with its query
// and fragment, or nothing when the address must be opened outside.
std::optional<QString> inAppTarget(const QString &url, const QUrl &current);

// The address handed to the system browser: `url` resolved against the web panel; an address on
// the program's own origin is rebuilt on the web panel with the same path, query and fragment.
QUrl externalAddress(const QString &url, const QUrl &webPanelBase, const QUrl &appOrigin);

enum class Screen { Login, Spinner, Shell, NonStaff };

struct RouteDecision {
  Screen screen;
  std::optional<QString> replaceWith;
};

struct GuardState {
  bool loading = true;
  bool hasProfile = false;
  bool actsForTenant = false;  // effective role admin_tenant
};

// The route guard: login page, a spinner while the login state loads, the shell for staff acting
// for a park, the non-staff notice for anyone else.
RouteDecision guardRoute(const QString &path, const GuardState &state);

}  // namespace velatto::shell
