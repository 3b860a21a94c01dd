#pragma once

#include <QString>

#include <optional>

namespace velatto::backend::tokens {

// A token counts as expired this many seconds before its `exp`.
inline constexpr qint64 kExpiryMarginSeconds = 30;
// A customer token with fewer seconds left than this is refreshed before use.
inline constexpr qint64 kRefreshWhenSecondsLeftBelow = 60;

// The clock-skew value as stored: milliseconds, 0 when absent or not a number.
qint64 parseClockSkewMs(const std::optional<QString> &stored);
// The skew to store when tokens are saved: the token's `iat` in ms minus local time; none without
// `iat`.
std::optional<qint64> clockSkewFromToken(const QString &accessToken, qint64 localNowMs);
// Local time corrected by the stored skew.
inline qint64 serverNowMs(qint64 localNowMs, qint64 skewMs) {
  return localNowMs + skewMs;
}

// No payload, no numeric `exp`, or `exp` at most 30 s after server time.
bool isExpired(const QString &token, qint64 serverNowMs);
// `exp` minus server time in whole seconds, never below 0 (0 without `exp`).
qint64 secondsLeft(const QString &token, qint64 serverNowMs);
// Payload `role` is `authenticated`, `anon` or `service_role`.
bool hasAcceptableRole(const QString &token);
// The payload's `tenant_id`, when it carries one.
std::optional<QString> tenantIdOf(const QString &token);
// The stored token when it differs from the one used and is not expired.
std::optional<QString> newerToken(const std::optional<QString> &stored, const QString &used,
                                  qint64 serverNowMs);

// Routes of the staff panel: the path begins with "/painel" or "/master".
bool isStaffRoute(const QString &path);

}  // namespace velatto::backend::tokens
