#pragma once

#include <QString>

#include <optional>

namespace velatto::session {

// The `redirect` query value, when it is a safe in-app path: starts with "/" but not "//", has no
// "://" and no control character, and at most 2,000 characters.
std::optional<QString> acceptedRedirect(const QString &redirect);

enum class StaffRole { None, Master, Tenant };

// Where the login page sends a signed-in visitor (a full page load), or nothing.
std::optional<QString> loginDestination(const std::optional<QString> &redirect, StaffRole role);

}  // namespace velatto::session
