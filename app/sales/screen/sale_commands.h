#pragma once

#include "app/platform/command_registry.h"
#include "app/platform/snapshot_channel.h"
#include "app/sales/screen/sale_screen.h"

namespace velatto::sales {

// Registers the sales screen's commands (table in sale_commands.cpp) and publishes the `sale`
// snapshot through `snapshots` after every change of the screen. The screen must outlive the
// registry's use of it.
void registerSaleCommands(platform::CommandRegistry &registry, platform::SnapshotChannel &snapshots,
                          SaleScreen &screen);

}  // namespace velatto::sales
