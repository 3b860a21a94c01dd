#pragma once

#include "app/platform/command_registry.h"
#include "app/platform/snapshot_channel.h"
#include "app/sales/screen/sales_counter.h"

namespace velatto::sales {

// Registers "Concluir venda" and the post-sale view's commands (tables in the .cpp) and publishes
// the `postSale` snapshot after every change.
void registerCheckoutCommands(platform::CommandRegistry &registry,
                              platform::SnapshotChannel &snapshots, SalesCounter &counter);

}  // namespace velatto::sales
