#pragma once

#include "app/platform/command_registry.h"
#include "app/platform/key_value_storage.h"
#include "app/platform/page_state.h"
#include "app/platform/runtime_config.h"
#include "app/session/branding.h"
#include "app/session/staff_login.h"
#include "app/session/tenant_state.h"
#include "app/shell/login_page.h"

namespace velatto::shell {

inline const QString kThemeKey = QStringLiteral("velatto-theme");

// The stored theme choice: "light", "dark" or "system".
[[nodiscard]] QString themeChoice(const platform::KeyValueStorage &localStorage);

struct ShellPorts {
  platform::PageState &page;
  platform::KeyValueStorage &localStorage;
  const platform::RuntimeConfig &config;
  session::StaffLogin &login;
  session::TenantState &tenant;
  session::Branding &branding;
  LoginPage &loginPage;
};

// shell.*, login.* and theme.set: routing, the route guard, addresses that leave the program,
// the login form and the theme choice.
void registerShellCommands(platform::CommandRegistry &registry, ShellPorts ports);

}  // namespace velatto::shell
