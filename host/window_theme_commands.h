#pragma once

#include "app/platform/command_registry.h"
#include "host/window_theme.h"

#include <functional>

namespace velatto::host {

// Registers `aplicar_tema_janela`. `frame` answers the main window's frame, or nothing when the
// main window is not there.
void registerWindowThemeCommand(platform::CommandRegistry &registry,
                                std::function<WindowFrame *()> frame, WindowThemeApplier &applier);

}  // namespace velatto::host
