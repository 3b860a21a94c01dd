/*
 * Persists the staff session as compact JSON in local storage and mirrors its access token into an
 * HTTP-only cookie. save writes both, rewriteCookie rebuilds the cookie from storage, and remove
 * clears both. The backend client's default key is handled separately by removeDefaultSessionKey.
 */
#include "app/backend/staff_session_store.h"

#include <QJsonDocument>
#include <QUrl>

namespace velatto::backend {

StaffSessionStore::StaffSessionStore(platform::KeyValueStorage &localStorage,
                                     platform::CookieWriter &cookies,
                                     const platform::PageState &page, platform::Clock &clock)
    : storage_(localStorage), cookies_(cookies), page_(page), clock_(clock) {}

std::optional<StaffSession> StaffSessionStore::load() const {
  const auto stored = storage_.getItem(kStorageKey);
  if (!stored) return std::nullopt;
  const auto document = QJsonDocument::fromJson(stored->toUtf8());
  if (!document.isObject()) return std::nullopt;
  // Unparseable JSON, a non-object document or a missing access token all read as no session. The
  // clock matters only when the stored JSON lacks expires_at, which toJson always writes.
  return StaffSession::fromJson(document.object(), clock_.nowMs());
}

void StaffSessionStore::save(const StaffSession &session) {
  storage_.setItem(
      kStorageKey,
      QString::fromUtf8(QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact)));
  // The cookie is rewritten on every save, so after a refresh it holds the new access token.
  writeCookie(session.accessToken);
}

void StaffSessionStore::rewriteCookie() {
  if (const auto session = load()) writeCookie(session->accessToken);
}

void StaffSessionStore::remove() {
  storage_.removeItem(kStorageKey);
  cookies_.removeCookie(kCookieName);
}

void StaffSessionStore::writeCookie(const QString &accessToken) {
  cookies_.setCookie(platform::Cookie{.name = kCookieName,
                                      .value = accessToken,
                                      .path = QStringLiteral("/"),
                                      .maxAgeSeconds = kCookieMaxAgeSeconds,
                                      .sameSite = platform::SameSite::Lax,
                                      .secure = page_.secureOrigin(),
                                      .httpOnly = true});
}

QString StaffSessionStore::defaultSessionKey(const QString &backendUrl) {
  const auto host = QUrl(backendUrl).host();
  return QStringLiteral("sb-") + host.section(QLatin1Char('.'), 0, 0) +
         QStringLiteral("-auth-token");
}

void StaffSessionStore::removeDefaultSessionKey(const QString &backendUrl) {
  storage_.removeItem(defaultSessionKey(backendUrl));
}

}  // namespace velatto::backend
