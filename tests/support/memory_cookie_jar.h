#pragma once

#include "app/platform/cookie_writer.h"

#include <QHash>

#include <optional>
#include <vector>

namespace velatto::platform {

// Keeps cookies in memory and remembers every write, for tests and for running without a web view.
class MemoryCookieJar final : public CookieWriter {
 public:
  void setCookie(const Cookie &cookie) override;

  // The live cookie of that name, if any (removed ones are gone).
  [[nodiscard]] std::optional<Cookie> find(const QString &name) const;
  [[nodiscard]] const std::vector<Cookie> &writes() const { return writes_; }

 private:
  QHash<QString, Cookie> live_;
  std::vector<Cookie> writes_;
};

}  // namespace velatto::platform
