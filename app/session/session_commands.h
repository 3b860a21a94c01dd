#pragma once

#include "app/platform/command_registry.h"
#include "app/session/password_change.h"
#include "app/session/staff_login.h"

namespace velatto::session {

// The `session` snapshot: who is signed in and whether the password must be changed.
[[nodiscard]] QJsonObject sessionSnapshot(const StaffLogin &login, const PasswordChange &password);

// session.* commands; publishes the `session` snapshot whenever login or password state change.
void registerSessionCommands(platform::CommandRegistry &registry, StaffLogin &login,
                             PasswordChange &password);

}  // namespace velatto::session
