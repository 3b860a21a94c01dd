/*
 * Keeps the customer's access and refresh tokens in local storage, mirrors them into cookies, and
 * records the clock skew read from the access token. serverNowMs combines the local clock with
 * that skew, for the expiry checks made by callers. clear removes the tokens along with the user
 * and tenant entries and their cookies.
 */
#include "app/backend/customer_token_store.h"

#include "app/backend/token_rules.h"

namespace velatto::backend {

CustomerTokenStore::CustomerTokenStore(platform::KeyValueStorage &localStorage,
                                       platform::CookieWriter &cookies,
                                       const platform::PageState &page, platform::Clock &clock)
    : storage_(localStorage), cookies_(cookies), page_(page), clock_(clock) {}

std::optional<QString> CustomerTokenStore::accessToken() const {
  auto value = storage_.getItem(kAccessKey);
  // An empty stored string counts as no token.
  if (value && value->isEmpty()) return std::nullopt;
  return value;
}

std::optional<QString> CustomerTokenStore::refreshToken() const {
  auto value = storage_.getItem(kRefreshKey);
  if (value && value->isEmpty()) return std::nullopt;
  return value;
}

void CustomerTokenStore::save(const QString &accessToken, const QString &refreshToken) {
  storage_.setItem(kAccessKey, accessToken);
  storage_.setItem(kRefreshKey, refreshToken);
  writeCookie(kAccessKey, accessToken, kAccessCookieMaxAgeSeconds);
  writeCookie(kRefreshKey, refreshToken, kRefreshCookieMaxAgeSeconds);
  // The skew is stored only when clockSkewFromToken yields one; otherwise the previous skew stays
  // in storage.
  if (const auto skew = tokens::clockSkewFromToken(accessToken, clock_.nowMs()))
    storage_.setItem(kClockSkewKey, QString::number(*skew));
}

void CustomerTokenStore::clear() {
  // The clock-skew entry is not among the removed keys, so it survives a clear.
  for (const auto &key : {kAccessKey, kRefreshKey, kUserKey, kTenantKey}) storage_.removeItem(key);
  cookies_.removeCookie(kAccessKey);
  cookies_.removeCookie(kRefreshKey);
}

qint64 CustomerTokenStore::serverNowMs() const {
  // The stored skew is parsed on each call, so a save that writes a new skew takes effect at once.
  return tokens::serverNowMs(clock_.nowMs(),
                             tokens::parseClockSkewMs(storage_.getItem(kClockSkewKey)));
}

void CustomerTokenStore::writeCookie(const QString &name, const QString &value,
                                     qint64 maxAgeSeconds) {
  // Both cookies use path `/`, SameSite Lax and httpOnly. They are marked secure only on a secure
  // origin, and each token has its own max age.
  cookies_.setCookie(platform::Cookie{.name = name,
                                      .value = value,
                                      .path = QStringLiteral("/"),
                                      .maxAgeSeconds = maxAgeSeconds,
                                      .sameSite = platform::SameSite::Lax,
                                      .secure = page_.secureOrigin(),
                                      .httpOnly = true});
}

}  // namespace velatto::backend
