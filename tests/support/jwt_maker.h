#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace velatto::testing {

// An unsigned JWT with the given payload: enough for the client, which only reads claims.
inline QString makeJwt(const QJsonObject &payload) {
  const auto encode = [](const QByteArray &bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  return QString::fromLatin1(encode(R"({"alg":"HS256","typ":"JWT"})") + '.' +
                             encode(QJsonDocument(payload).toJson(QJsonDocument::Compact)) +
                             ".c2lnbmF0dXJl");
}

// A token of `role` that ends `expSeconds` after the epoch.
inline QString tokenExpiringAt(qint64 expSeconds,
                               const QString &role = QStringLiteral("authenticated"),
                               const QJsonObject &extra = {}) {
  QJsonObject payload = extra;
  payload.insert(QStringLiteral("exp"), expSeconds);
  payload.insert(QStringLiteral("role"), role);
  return makeJwt(payload);
}

}  // namespace velatto::testing
