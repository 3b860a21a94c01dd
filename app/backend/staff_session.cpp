/*
 * Converts between the auth service's session JSON and StaffSession. Fields the service sent are
 * kept in raw, so writing the session back preserves them.
 */
#include "app/backend/staff_session.h"

namespace velatto::backend {

std::optional<StaffSession> StaffSession::fromJson(const QJsonObject &json, qint64 nowMs) {
  StaffSession session;
  session.accessToken = json.value(QLatin1String("access_token")).toString();
  if (session.accessToken.isEmpty()) return std::nullopt;
  session.refreshToken = json.value(QLatin1String("refresh_token")).toString();
  const auto expiresAt = json.value(QLatin1String("expires_at"));
  const auto expiresIn = json.value(QLatin1String("expires_in"));
  if (expiresAt.isDouble()) {
    session.expiresAt = static_cast<qint64>(expiresAt.toDouble());
  } else if (expiresIn.isDouble()) {
    // Example: with nowMs 10500 and expires_in 3600, expiresAt is 10 + 3600 = 3610, since the half
    // second is dropped. With neither field present it stays 0, and isUsableAt is then false.
    session.expiresAt = nowMs / 1000 + static_cast<qint64>(expiresIn.toDouble());
  }
  session.user = json.value(QLatin1String("user")).toObject();
  session.raw = json;
  return session;
}

QJsonObject StaffSession::toJson() const {
  // The fields are laid over raw, so any extra keys survive a save and load round trip, while the
  // typed values take precedence.
  auto json = raw;
  json.insert(QStringLiteral("access_token"), accessToken);
  json.insert(QStringLiteral("refresh_token"), refreshToken);
  json.insert(QStringLiteral("expires_at"), expiresAt);
  json.insert(QStringLiteral("user"), user);
  return json;
}

}  // namespace velatto::backend
