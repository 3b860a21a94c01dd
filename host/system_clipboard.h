#pragma once

#include "app/platform/clipboard.h"

namespace velatto::host {

// The system clipboard of the window's desktop (the core's Clipboard port).
class SystemClipboard final : public platform::Clipboard {
 public:
  bool setText(const QString &text) override;
};

}  // namespace velatto::host
