#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velatto::backend {

// The staff login session as the auth service returns it and as it is stored.
struct StaffSession {
  QString accessToken;
  QString refreshToken;
  qint64 expiresAt = 0;  // seconds since the epoch; 0 when missing
  QJsonObject user;
  QJsonObject raw;  // every field as received (token_type, expires_in, ...)

  // Reads a stored or received session; `expires_at` is derived from `expires_in` when the reply
  // has only that. No access token: none.
  static std::optional<StaffSession> fromJson(const QJsonObject &json, qint64 nowMs);
  [[nodiscard]] QJsonObject toJson() const;

  [[nodiscard]] QString userId() const { return user.value(QLatin1String("id")).toString(); }
  [[nodiscard]] QString email() const { return user.value(QLatin1String("email")).toString(); }
  // The request layer uses the staff token while `expires_at` x 1000 is later than now.
  [[nodiscard]] bool isUsableAt(qint64 nowMs) const {
    return !accessToken.isEmpty() && expiresAt * 1000 > nowMs;
  }
  [[nodiscard]] qint64 msLeftAt(qint64 nowMs) const { return expiresAt * 1000 - nowMs; }
};

}  // namespace velatto::backend
