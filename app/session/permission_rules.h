#pragma once

#include "app/session/permission_state.h"

#include <QJsonObject>

#include <chrono>
#include <optional>

namespace velatto::session {

// The select list of the permission read: the profile with its groups and their keys.
QString permissionSelectList();

// The permission set a profile row (with nested groups) grants. Groups of another park are
// ignored; a system group grants everything; each limit is the largest one any group sets.
PermissionState permissionsFromProfileRow(const QJsonObject &row);

// Wait before retry n (0-based) of a failed load: min(150 x 2^n, 2,000) ms.
std::chrono::milliseconds permissionRetryDelay(int attempt);

// Whether a `permissions-changed` notice concerns this member.
bool noticeConcernsMember(const QJsonObject &detail, const std::optional<QString> &currentGroupId,
                          const QString &userId);

}  // namespace velatto::session
