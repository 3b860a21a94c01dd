#pragma once

#include "app/backend/staff_session.h"
#include "app/platform/clock.h"
#include "app/platform/cookie_writer.h"
#include "app/platform/key_value_storage.h"
#include "app/platform/page_state.h"

namespace velatto::backend {

// Keeps the staff session in local storage under "velatto-admin-session" and its access token in
// the cookie "velatto-admin-auth".
class StaffSessionStore {
 public:
  static inline const QString kStorageKey = QStringLiteral("velatto-admin-session");
  static inline const QString kCookieName = QStringLiteral("velatto-admin-auth");
  static constexpr qint64 kCookieMaxAgeSeconds = 604800;

  StaffSessionStore(platform::KeyValueStorage &localStorage, platform::CookieWriter &cookies,
                    const platform::PageState &page, platform::Clock &clock);

  // The stored session; none when absent or unreadable.
  [[nodiscard]] std::optional<StaffSession> load() const;
  // Stores the session and writes the cookie.
  void save(const StaffSession &session);
  // Writes the cookie again from the stored session (start-up restores it this way).
  void rewriteCookie();
  // Removes the session and empties the cookie.
  void remove();
  // Removes the backend client's default session key, "sb-" + project reference + "-auth-token".
  void removeDefaultSessionKey(const QString &backendUrl);
  [[nodiscard]] static QString defaultSessionKey(const QString &backendUrl);

 private:
  void writeCookie(const QString &accessToken);

  platform::KeyValueStorage &storage_;
  platform::CookieWriter &cookies_;
  const platform::PageState &page_;
  platform::Clock &clock_;
};

}  // namespace velatto::backend
