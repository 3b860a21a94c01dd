#pragma once

#include "app/platform/clipboard.h"
#include "app/platform/command_registry.h"

namespace velatto::host {

// Commands answered by the host itself: product information, the opener and the clipboard (later
// the window theme and the updater).
void registerHostCommands(platform::CommandRegistry &registry, platform::Clipboard &clipboard);

}  // namespace velatto::host
