#pragma once

#include <QString>

namespace velatto::platform {

enum class SameSite { Lax, Strict, None };

struct Cookie {
  QString name{};
  QString value{};
  QString path = QStringLiteral("/");
  qint64 maxAgeSeconds = 0;  // 0 removes the cookie
  SameSite sameSite = SameSite::Lax;
  bool secure = false;
  // Set by the host's store; page scripts then cannot read it.
  bool httpOnly = false;
};

// Writes cookies into the web view's cookie store. The core is widget-free, so the host implements
// this over its web engine profile; tests record what was written.
class CookieWriter {
 public:
  virtual ~CookieWriter() = default;
  virtual void setCookie(const Cookie &cookie) = 0;

  // Empties the cookie (max-age 0), as the page does with document.cookie.
  void removeCookie(const QString &name, const QString &path = QStringLiteral("/")) {
    setCookie(Cookie{.name = name, .value = {}, .path = path, .maxAgeSeconds = 0});
  }
};

}  // namespace velatto::platform
