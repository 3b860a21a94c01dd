#pragma once

#include <QString>

namespace velatto::platform {

// The system clipboard, lent by the host (the core has no GUI). Answers whether the text is now
// on the clipboard.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual bool setText(const QString &text) = 0;
};

}  // namespace velatto::platform
