#pragma once

#include "app/platform/command_registry.h"
#include "app/platform/snapshot_channel.h"
#include "app/sales/addons/extras_counter.h"

namespace velatto::sales {

// Registers the combo and add-on pickers' commands (table in the .cpp) and publishes the `addons`
// snapshot after every change.
void registerAddonsCommands(platform::CommandRegistry &registry,
                            platform::SnapshotChannel &snapshots, ExtrasCounter &extras);

}  // namespace velatto::sales
