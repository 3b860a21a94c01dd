#pragma once

#include "app/platform/command_registry.h"
#include "app/sales/checkout/post_sale.h"

namespace velatto::sales {

// Registers the post-sale view's commands (table in the .cpp) and publishes the `postSale`
// snapshot (JSON null while the view is hidden) after every change. The view must outlive the
// registry's use of it.
void registerPostSaleCommands(platform::CommandRegistry &registry, PostSaleView &view);

}  // namespace velatto::sales
