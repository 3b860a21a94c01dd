/*
 * Reads claims from JWT payloads to judge tokens against the server's clock. A local clock skew,
 * parsed from storage or derived from a token's iat, lets callers turn local time into server
 * time. The expiry, role and tenant checks answer the strictest result whenever the payload or
 * claim is unreadable.
 */
#include "app/backend/token_rules.h"

#include "app/backend/jwt.h"

#include <cmath>

namespace velatto::backend::tokens {

namespace {

std::optional<double> numericClaim(const QString &token, QLatin1String claim) {
  const auto payload = jwtPayload(token);
  if (!payload) return std::nullopt;
  const auto value = payload->value(claim);
  // A claim that is missing or not a number is treated as absent.
  if (!value.isDouble()) return std::nullopt;
  return value.toDouble();
}

}  // namespace

qint64 parseClockSkewMs(const std::optional<QString> &stored) {
  if (!stored) return 0;
  bool ok = false;
  const double value = stored->trimmed().toDouble(&ok);
  // A missing, unparseable or infinite value gives no skew; a fractional value is truncated toward
  // zero.
  if (!ok || !std::isfinite(value)) return 0;
  return static_cast<qint64>(value);
}

std::optional<qint64> clockSkewFromToken(const QString &accessToken, qint64 localNowMs) {
  const auto issuedAt = numericClaim(accessToken, QLatin1String("iat"));
  if (!issuedAt) return std::nullopt;
  // Example: with iat 100 s and local now 95000 ms, the skew is 100000 - 95000 = 5000 ms, meaning
  // the server is ahead.
  return static_cast<qint64>(*issuedAt * 1000.0) - localNowMs;
}

bool isExpired(const QString &token, qint64 serverNowMs) {
  const auto expiry = numericClaim(token, QLatin1String("exp"));
  // A token with no readable exp counts as expired.
  if (!expiry) return true;
  // Example: with exp 1000 and server now 990000 ms, the token counts as expired once
  // kExpiryMarginSeconds is 10 or more.
  return *expiry <= static_cast<double>(serverNowMs) / 1000.0 + kExpiryMarginSeconds;
}

qint64 secondsLeft(const QString &token, qint64 serverNowMs) {
  const auto expiry = numericClaim(token, QLatin1String("exp"));
  if (!expiry) return 0;
  const auto left =
      static_cast<qint64>(std::floor(*expiry - static_cast<double>(serverNowMs) / 1000.0));
  return std::max<qint64>(0, left);
}

bool hasAcceptableRole(const QString &token) {
  const auto payload = jwtPayload(token);
  if (!payload) return false;
  const auto role = payload->value(QLatin1String("role")).toString();
  return role == QLatin1String("authenticated") || role == QLatin1String("anon") ||
         role == QLatin1String("service_role");
}

std::optional<QString> tenantIdOf(const QString &token) {
  const auto payload = jwtPayload(token);
  if (!payload) return std::nullopt;
  const auto value = payload->value(QLatin1String("tenant_id"));
  // An empty tenant_id is treated the same as a missing one.
  if (!value.isString() || value.toString().isEmpty()) return std::nullopt;
  return value.toString();
}

std::optional<QString> newerToken(const std::optional<QString> &stored, const QString &used,
                                  qint64 serverNowMs) {
  // A stored token qualifies only if it is present, non-empty, different from the token just used
  // and not expired by the margin.
  if (!stored || stored->isEmpty() || *stored == used || isExpired(*stored, serverNowMs))
    return std::nullopt;
  return stored;
}

bool isStaffRoute(const QString &path) {
  // A plain prefix test, so "/painel/x" and "/master" both count as staff routes.
  return path.startsWith(QLatin1String("/painel")) || path.startsWith(QLatin1String("/master"));
}

}  // namespace velatto::backend::tokens
