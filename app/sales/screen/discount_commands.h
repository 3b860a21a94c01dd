#pragma once

#include "app/platform/command_registry.h"
#include "app/platform/snapshot_channel.h"
#include "app/sales/screen/sales_counter.h"

namespace velatto::sales {

// Registers the discount dialog's and the coupons' commands (table in the .cpp) and publishes the
// `discounts` snapshot after every change of the sale, the dialog's lists or a validation.
void registerDiscountCommands(platform::CommandRegistry &registry,
                              platform::SnapshotChannel &snapshots, SalesCounter &counter);

}  // namespace velatto::sales
