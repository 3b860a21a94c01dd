#pragma once

#include "app/platform/command_registry.h"
#include "app/sales/screen/sale_screen.h"

namespace velatto::sales {

// Registers the sales screen's commands (table in sale_commands.cpp) and publishes the `sale`
// snapshot after every change of the screen. The screen must outlive the registry's use of it.
void registerSaleCommands(platform::CommandRegistry &registry, SaleScreen &screen);

}  // namespace velatto::sales
