#pragma once

#include "app/platform/command_registry.h"
#include "app/platform/snapshot_channel.h"
#include "app/sales/payments/charge_summary.h"
#include "app/sales/payments/payment_desk.h"

namespace velatto::sales {

// Registers the payment and summary-panel commands (table in the .cpp) and publishes the
// `payment` and `charge` snapshots after every change.
void registerPaymentCommands(platform::CommandRegistry &registry,
                             platform::SnapshotChannel &snapshots, PaymentDesk &desk,
                             ChargeSummary &summary);

}  // namespace velatto::sales
