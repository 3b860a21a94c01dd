#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <expected>

namespace velatto::backend {

enum class JwtFailure { Malformed, UnsupportedAlgorithm, BadSignature, Expired };

// HS256 JSON Web Tokens as the hosted auth service issues them.
class Jwt {
 public:
  static QByteArray sign(const QJsonObject &claims, const QByteArray &secret);

  // Checks structure, algorithm, signature (in constant time) and, when present, `exp`.
  static std::expected<QJsonObject, JwtFailure> verify(const QByteArray &token,
                                                       const QByteArray &secret, qint64 nowSeconds);

  static QByteArray describe(JwtFailure failure);
};

}  // namespace velatto::backend
