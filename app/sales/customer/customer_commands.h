#pragma once

#include "app/platform/command_registry.h"
#include "app/sales/customer/customer_capture.h"

namespace velatto::sales {

// Registers the customer commands (table in the .cpp) and publishes the `customer` snapshot
// after every change.
void registerCustomerCommands(platform::CommandRegistry &registry, CustomerCapture &capture);

}  // namespace velatto::sales
