/*
 * Logs every write in order; a cookie with a max age of zero or less deletes the live entry of
 * that name, and any other replaces it.
 */
#include "memory_cookie_jar.h"

namespace velatto::platform {

void MemoryCookieJar::setCookie(const Cookie &cookie) {
  writes_.push_back(cookie);
  if (cookie.maxAgeSeconds <= 0) {
    live_.remove(cookie.name);
  } else {
    live_.insert(cookie.name, cookie);
  }
}

std::optional<Cookie> MemoryCookieJar::find(const QString &name) const {
  const auto it = live_.constFind(name);
  if (it == live_.constEnd()) return std::nullopt;
  return *it;
}

}  // namespace velatto::platform
