#pragma once

#include "app/platform/command_registry.h"
#include "app/updates/update_gate.h"
#include "app/updates/updater.h"

namespace velatto::updates {

// The updater's plugin commands and the update gate's commands for the shell.
void registerUpdaterCommands(platform::CommandRegistry &registry, Updater &updater);
void registerUpdateGateCommands(platform::CommandRegistry &registry, UpdateGate &gate,
                                QString downloadPage);

}  // namespace velatto::updates
