#pragma once

#include "app/platform/command_registry.h"
#include "app/platform/snapshot_channel.h"
#include "app/sales/screen/sales_counter.h"

namespace velatto::sales {

// Registers the ticket catalogue's and the forced-sale dialog's commands (tables in the .cpp)
// and publishes the `catalogue` and `forcedSale` snapshots after every change.
void registerCatalogueCommands(platform::CommandRegistry &registry,
                               platform::SnapshotChannel &snapshots, SalesCounter &counter);

}  // namespace velatto::sales
