#pragma once

#include "app/backend/logger.h"
#include "app/platform/command_registry.h"

namespace velatto::backend {

// Commands the page uses to reach the logger:
// - "log.renderFailure" {area, error: {name, message, stack}, componentStack}: the render-failure
//   boundary's report.
void registerLoggerCommands(platform::CommandRegistry &registry, Logger &logger);

}  // namespace velatto::backend
