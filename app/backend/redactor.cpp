/*
 * Masks secrets in text and JSON before they leave the process. Each redact call first gathers the
 * live secrets from every registered source, drops any shorter than kShortestSecret and orders
 * them longest first. Text is then masked in a fixed order: literal live secrets, JWT shapes,
 * bearer credentials, then quoted JSON fields and form fields whose names are in secretFields().
 * JSON values are walked recursively: a secret-named key has its whole value masked, and every
 * other string goes through the text path.
 */
#include "app/backend/redactor.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace velatto::backend {

namespace {

// Too short to be a credential; masking it would garble ordinary text.
constexpr qsizetype kShortestSecret = 8;

// Every entry is lower case, because isSecretField lowercases the name before looking it up.
const QSet<QString> &secretFields() {
  static const QSet<QString> names{QStringLiteral("password"),
                                   QStringLiteral("senha"),
                                   QStringLiteral("novasenha"),
                                   QStringLiteral("confirmarsenha"),
                                   QStringLiteral("nova_senha"),
                                   QStringLiteral("senha_temporaria"),
                                   QStringLiteral("input_password"),
                                   QStringLiteral("access_token"),
                                   QStringLiteral("accesstoken"),
                                   QStringLiteral("refresh_token"),
                                   QStringLiteral("refreshtoken"),
                                   QStringLiteral("provider_token"),
                                   QStringLiteral("provider_refresh_token"),
                                   QStringLiteral("token"),
                                   QStringLiteral("api_token"),
                                   QStringLiteral("apikey"),
                                   QStringLiteral("authorization"),
                                   QStringLiteral("x-auth-token"),
                                   QStringLiteral("captcha_token"),
                                   QStringLiteral("secret"),
                                   QStringLiteral("client_secret"),
                                   QStringLiteral("cookie")};
  return names;
}

// The names are regex-escaped and sorted, so the alternation is the same on every run even though
// QSet has no fixed order. It is built only when the static patterns below are first created.
QString fieldAlternatives() {
  QStringList escaped;
  for (const auto &name : secretFields()) escaped << QRegularExpression::escape(name);
  escaped.sort();
  return escaped.join(QLatin1Char('|'));
}

}  // namespace

bool Redactor::isSecretField(const QString &name) {
  return secretFields().contains(name.toLower());
}

QStringList Redactor::liveSecrets() const {
  QStringList secrets;
  for (const auto &source : sources_) {
    for (const auto &secret : source()) {
      // For example, an 8-character secret is kept and a 7-character one is dropped. Empty entries
      // from a source, such as a missing refresh token, fall out here too.
      if (secret.size() >= kShortestSecret) secrets << secret;
    }
  }
  // Longest first, so a secret that contains another is masked whole.
  std::sort(secrets.begin(), secrets.end(),
            [](const QString &a, const QString &b) { return a.size() > b.size(); });
  return secrets;
}

QString Redactor::redactWith(QString text, const QStringList &secrets) {
  // Literal secrets are replaced before the shape patterns run, so a secret with no recognisable
  // shape is still masked.
  for (const auto &secret : secrets) text.replace(secret, kMask);
  // Three base64url segments starting with an encoded JSON header: a JWT.
  static const QRegularExpression jwt(
      QStringLiteral(R"re(eyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)re"));
  text.replace(jwt, kMask);
  static const QRegularExpression bearer(QStringLiteral(R"re((Bearer\s+)[^\s"',;]+)re"),
                                         QRegularExpression::CaseInsensitiveOption);
  // Group 1 keeps "Bearer " and its spacing, so "Authorization: Bearer abc123" becomes
  // "Authorization: Bearer [redacted]".
  text.replace(bearer, QStringLiteral("\\1") + kMask);
  // "password":"..." inside JSON text, and password=... in query strings and forms.
  static const QRegularExpression jsonField(
      QStringLiteral(R"re(("(?:%1)"\s*:\s*)"(?:[^"\\]|\\.)*")re").arg(fieldAlternatives()),
      QRegularExpression::CaseInsensitiveOption);
  // Only quoted string values match, and the value may contain escaped quotes. Key and colon are
  // kept: "senha": "x\"y" becomes "senha": "[redacted]". A numeric value after a secret key is
  // left as it is on this text path.
  text.replace(jsonField, QStringLiteral("\\1\"") + kMask + QStringLiteral("\""));
  static const QRegularExpression formField(
      QStringLiteral(R"re((\b(?:%1)=)[^&\s"']+)re").arg(fieldAlternatives()),
      QRegularExpression::CaseInsensitiveOption);
  // The value runs up to the next &, whitespace or quote, so "password=hunter2&x=1" becomes
  // "password=[redacted]&x=1".
  text.replace(formField, QStringLiteral("\\1") + kMask);
  return text;
}

QJsonValue Redactor::redactWith(const QJsonValue &value, const QStringList &secrets) const {
  if (value.isString()) return redactWith(value.toString(), secrets);
  if (value.isArray()) {
    QJsonArray out;
    for (const auto &item : value.toArray()) out.append(redactWith(item, secrets));
    return out;
  }
  if (value.isObject()) {
    QJsonObject out;
    const auto object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      // A null stays null, so {"token": null} is kept as is. An object or array under a secret key
      // is replaced whole rather than walked.
      const bool masked = isSecretField(it.key()) && !it.value().isNull();
      out.insert(it.key(), masked ? QJsonValue(kMask) : redactWith(it.value(), secrets));
    }
    return out;
  }
  return value;
}

QString Redactor::redact(const QString &text) const {
  return redactWith(text, liveSecrets());
}

QJsonValue Redactor::redact(const QJsonValue &value) const {
  return redactWith(value, liveSecrets());
}

}  // namespace velatto::backend
