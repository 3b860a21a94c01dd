#pragma once

#include "app/platform/command_registry.h"

namespace velatto::host {

// Commands answered by the host itself (product information; later the window theme, opener and
// updater).
void registerHostCommands(platform::CommandRegistry &registry);

}  // namespace velatto::host
