#pragma once

#include "app/platform/clock.h"
#include "app/platform/cookie_writer.h"
#include "app/platform/key_value_storage.h"
#include "app/platform/page_state.h"
#include "app/platform/storage_keys.h"

#include <optional>

namespace velatto::backend {

// The customer tokens of the web shop's login, the clock skew that comes with them, and their
// cookies. No desktop screen creates a customer session, but the request layer honours one.
class CustomerTokenStore {
 public:
  static inline const QString kAccessKey = QStringLiteral("velatto_access_token");
  static inline const QString kRefreshKey = QStringLiteral("velatto_refresh_token");
  static inline const QString kUserKey = QStringLiteral("velatto_user");
  static inline const QString &kTenantKey = platform::storage_keys::kTenantCache;
  static inline const QString kClockSkewKey = QStringLiteral("velatto_desvio_relogio_ms");
  static constexpr qint64 kAccessCookieMaxAgeSeconds = 900;
  static constexpr qint64 kRefreshCookieMaxAgeSeconds = 604800;

  CustomerTokenStore(platform::KeyValueStorage &localStorage, platform::CookieWriter &cookies,
                     const platform::PageState &page, platform::Clock &clock);

  [[nodiscard]] std::optional<QString> accessToken() const;
  [[nodiscard]] std::optional<QString> refreshToken() const;

  // Stores both tokens with their cookies and the clock skew taken from the access token.
  void save(const QString &accessToken, const QString &refreshToken);
  // Removes both tokens, the stored user and tenant, and empties the cookies.
  void clear();

  // Local time corrected by the stored skew.
  [[nodiscard]] qint64 serverNowMs() const;

 private:
  void writeCookie(const QString &name, const QString &value, qint64 maxAgeSeconds);

  platform::KeyValueStorage &storage_;
  platform::CookieWriter &cookies_;
  const platform::PageState &page_;
  platform::Clock &clock_;
};

}  // namespace velatto::backend
