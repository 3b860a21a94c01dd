/*
 * Validates a post-login redirect and chooses the page a signed-in staff member lands on.
 */
#include "app/session/login_destination.h"

namespace velatto::session {

std::optional<QString> acceptedRedirect(const QString &redirect) {
  // "//host" would leave the app as a scheme-relative address, so it fails, along with any "://".
  if (redirect.size() > 2000 || !redirect.startsWith(u'/') ||
      redirect.startsWith(QStringLiteral("//")) || redirect.contains(QStringLiteral("://"))) {
    return std::nullopt;
  }
  for (const QChar c : redirect) {
    if (c.category() == QChar::Other_Control) return std::nullopt;
  }
  return redirect;
}

std::optional<QString> loginDestination(const std::optional<QString> &redirect, StaffRole role) {
  // Any redirect wins, even for role None, except a master sent to a "/painel" path, who goes to
  // "/master".
  if (redirect) {
    const bool panelPathForMaster =
        role == StaffRole::Master && redirect->startsWith(QStringLiteral("/painel"));
    if (!panelPathForMaster) return redirect;
  }
  switch (role) {
    case StaffRole::Master:
      return QStringLiteral("/master");
    case StaffRole::Tenant:
      return QStringLiteral("/painel");
    case StaffRole::None:
      break;
  }
  return std::nullopt;
}

}  // namespace velatto::session
