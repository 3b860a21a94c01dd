/*
 * Decodes the middle part of a dot-separated token into a JSON object, answering nothing at any
 * malformed step.
 */
#include "app/backend/jwt.h"

#include <QJsonDocument>

namespace velatto::backend {

std::optional<QJsonObject> jwtPayload(const QString &token) {
  const auto parts = token.split(QLatin1Char('.'));
  if (parts.size() != 3 || parts[1].isEmpty()) return std::nullopt;
  auto decoded = QByteArray::fromBase64Encoding(
      parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  QJsonParseError error{};
  const auto document = QJsonDocument::fromJson(*decoded, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

}  // namespace velatto::backend
