#pragma once

#include "app/platform/clock.h"
#include "app/platform/command_registry.h"
#include "app/platform/notifier.h"
#include "app/session/branding.h"
#include "app/session/maintenance.h"
#include "app/session/tenant_state.h"

namespace velatto::session {

// The `maintenance` snapshot: the gate, with the logo and contacts of the maintenance page.
[[nodiscard]] QJsonObject maintenanceSnapshot(const TenantState &tenant,
                                              const Maintenance &maintenance,
                                              const Branding &branding);

struct MaintenancePorts {
  Maintenance &maintenance;
  TenantState &tenant;
  Branding &branding;
  platform::Notifier &notifier;
  platform::Clock &clock;
};

// maintenance.* commands; publishes `maintenance` whenever the gate's inputs change.
void registerMaintenanceCommands(platform::CommandRegistry &registry, MaintenancePorts ports);

}  // namespace velatto::session
