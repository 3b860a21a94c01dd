/*
 * Signs and verifies compact HS256 tokens: a base64url header and payload joined by a dot,
 * followed by the HMAC-SHA256 of that text in unpadded base64url. verify splits the token, decodes
 * and parses both JSON segments, checks the algorithm, and compares the recomputed signature. It
 * then checks the optional expiry. describe maps each failure to the message text sent back to
 * clients.
 */
#include "gateway/auth/jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace velatto::backend {

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray signature(const QByteArray &signingInput, const QByteArray &secret) {
  return QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256)
      .toBase64(kBase64Url);
}

// Every byte is compared whatever the earlier bytes were, so the time taken does not depend on
// where the first difference lies. Only a length mismatch ends the check early.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (qsizetype i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

std::optional<QJsonObject> decodeObject(const QByteArray &segment) {
  // Invalid characters make the decode fail instead of being skipped, so a mangled segment ends up
  // as Malformed.
  const auto decoded =
      QByteArray::fromBase64Encoding(segment, kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

}  // namespace

QByteArray Jwt::sign(const QJsonObject &claims, const QByteArray &secret) {
  const QByteArray header =
      QJsonDocument(QJsonObject{{"alg", "HS256"}, {"typ", "JWT"}}).toJson(QJsonDocument::Compact);
  const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact);
  const QByteArray signingInput = header.toBase64(kBase64Url) + '.' + payload.toBase64(kBase64Url);
  return signingInput + '.' + signature(signingInput, secret);
}

std::expected<QJsonObject, JwtFailure> Jwt::verify(const QByteArray &token,
                                                   const QByteArray &secret, qint64 nowSeconds) {
  const QList<QByteArray> parts = token.split('.');
  // There must be exactly three parts. An empty signature part is not refused here; it fails the
  // signature comparison instead.
  if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty()) {
    return std::unexpected(JwtFailure::Malformed);
  }
  const auto header = decodeObject(parts[0]);
  const auto claims = decodeObject(parts[1]);
  if (!header || !claims) return std::unexpected(JwtFailure::Malformed);
  // The algorithm is checked before the signature, so a token naming another algorithm is refused
  // without computing an HMAC.
  if (header->value("alg").toString() != QLatin1String("HS256")) {
    return std::unexpected(JwtFailure::UnsupportedAlgorithm);
  }
  if (!constantTimeEquals(signature(parts[0] + '.' + parts[1], secret), parts[2])) {
    return std::unexpected(JwtFailure::BadSignature);
  }
  const QJsonValue expiry = claims->value("exp");
  if (!expiry.isUndefined()) {
    if (!expiry.isDouble()) return std::unexpected(JwtFailure::Malformed);
    // exp is truncated to whole seconds, and the token expires at that second: exp 1000.9 with now
    // 1000 gives Expired.
    if (nowSeconds >= static_cast<qint64>(expiry.toDouble())) {
      return std::unexpected(JwtFailure::Expired);
    }
  }
  return *claims;
}

QByteArray Jwt::describe(JwtFailure failure) {
  switch (failure) {
    case JwtFailure::Malformed:
      return "Invalid JWT serialization";
    case JwtFailure::UnsupportedAlgorithm:
      // Both signature-related failures share one message.
      return "JWSError JWSInvalidSignature";
    case JwtFailure::BadSignature:
      return "JWSError JWSInvalidSignature";
    case JwtFailure::Expired:
      return "JWT expired";
  }
  // Reached only for a value outside the four enumerators.
  return "JWT invalid";
}

}  // namespace velatto::backend
