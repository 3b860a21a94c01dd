#pragma once

#include "app/platform/command_registry.h"
#include "app/platform/page_state.h"
#include "app/session/branding.h"
#include "app/session/permissions.h"

namespace velatto::session {

// The `permissions` snapshot, with the gate of the area behind `areaKey` (the sales area).
[[nodiscard]] QJsonObject permissionsSnapshot(const Permissions &permissions,
                                              const QString &areaKey);

// permissions.*, page.visible and branding.state; publishes `permissions` on every change.
void registerTenancyCommands(platform::CommandRegistry &registry, Permissions &permissions,
                             Branding &branding, const platform::PageState &page,
                             const QString &areaKey);

}  // namespace velatto::session
