#pragma once

#include "app/lodging/stay_forms.h"
#include "app/platform/command_registry.h"
#include "app/platform/snapshot_channel.h"

namespace velatto::lodging {

// Registers the stay forms' commands (table in lodging_commands.cpp) and publishes the `lodging`
// snapshot through `snapshots` after every change of the forms. The forms must outlive the
// registry's use of them.
void registerLodgingCommands(platform::CommandRegistry &registry,
                             platform::SnapshotChannel &snapshots, StayForms &forms);

}  // namespace velatto::lodging
