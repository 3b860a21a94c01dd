#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace velatto::session {

// What the signed-in staff member may do: the union of the keys of their permission groups and
// the largest limits those groups set. A plain value, copied into every screen that checks it.
struct PermissionState {
  // The key that grants everything when it is in the list.
  static inline const QString kEverything = QStringLiteral("*");

  QSet<QString> permissions;
  // Master members and members of a system group pass every check.
  bool isAdmin = false;
  // Largest manual discount percentage over the member's groups; none means no limit.
  std::optional<double> descontoMaximoPercentual;
  // Largest courtesy value in reais over the member's groups; none means no limit.
  std::optional<double> limiteCortesiaValor;
  // Id of the member's first group, used to match change notices.
  std::optional<QString> grupoAtualId;
  bool loading = false;

  [[nodiscard]] bool hasPermission(const QString &key) const {
    return isAdmin || permissions.contains(key) || permissions.contains(kEverything);
  }
  [[nodiscard]] bool hasAnyPermission(const QStringList &keys) const {
    if (isAdmin) return true;
    for (const auto &key : keys) {
      if (hasPermission(key)) return true;
    }
    return false;
  }
  [[nodiscard]] bool hasAllPermissions(const QStringList &keys) const {
    if (isAdmin) return true;
    for (const auto &key : keys) {
      if (!hasPermission(key)) return false;
    }
    return true;
  }

  // Everything, no limits: what a master member or a system group gets.
  [[nodiscard]] static PermissionState administrator() {
    PermissionState state;
    state.isAdmin = true;
    state.permissions.insert(kEverything);
    return state;
  }
};

}  // namespace velatto::session
