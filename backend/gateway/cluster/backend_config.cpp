/*
 * Loads the settings of a data directory from config.json, creating or completing them as needed.
 * The signing secret, the two role keys and the error-reporting key are kept when valid and
 * generated otherwise, while the numeric limits fall back to the struct defaults. The secret is
 * settled before the keys because each key is checked against it, so a new secret also yields new
 * keys. The file is rewritten only when something was generated or the file did not exist, and it
 * ends with owner-only permissions.
 */
#include "gateway/cluster/backend_config.h"

#include "gateway/auth/jwt.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

namespace velatto::backend {

namespace {

// About ten years, ignoring leap days.
constexpr qint64 kApiKeyLifetimeSeconds = 10LL * 365 * 24 * 3600;

QByteArray randomHex(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  // Fills bytes / 4 random 32-bit words, so bytes is expected to be a multiple of 4. The hex text
  // is twice as long as the byte count: 32 bytes give 64 characters.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
  return raw.toHex();
}

// An API key is a long-lived token of a fixed role, signed with the project's secret.
QByteArray apiKey(const QByteArray &role, const QByteArray &secret, qint64 nowSeconds) {
  return Jwt::sign(QJsonObject{{"iss", "velatto-local"},
                               {"ref", "local"},
                               {"role", QString::fromLatin1(role)},
                               {"iat", double(nowSeconds)},
                               {"exp", double(nowSeconds + kApiKeyLifetimeSeconds)}},
                   secret);
}

bool keyHasRole(const QByteArray &key, const QByteArray &role, const QByteArray &secret,
                qint64 nowSeconds) {
  // A key counts only if Jwt::verify accepts it for this secret at nowSeconds and its role claim
  // is exactly the one wanted. An empty or foreign key fails, and loadOrCreate then issues a fresh
  // one.
  const auto claims = Jwt::verify(key, secret, nowSeconds);
  return claims && claims->value("role").toString() == QLatin1String(role);
}

}  // namespace

QString BackendConfig::filePath(const QString &dataDir) {
  return QDir(dataDir).filePath(QStringLiteral("config.json"));
}

std::expected<BackendConfig, QString> BackendConfig::loadOrCreate(const QString &dataDir,
                                                                  qint64 nowSeconds) {
  QJsonObject stored;
  QFile file(filePath(dataDir));
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly)) {
      return std::unexpected(QStringLiteral("cannot read %1").arg(file.fileName()));
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
      return std::unexpected(
          QStringLiteral("%1 is not a JSON object: %2").arg(file.fileName(), error.errorString()));
    }
    stored = document.object();
    file.close();
  }

  QJsonObject updated = stored;
  BackendConfig config;
  config.jwtSecret = stored.value("jwt_secret").toString().toUtf8();
  // A missing secret reads as empty, so both a missing secret and any secret under 32 bytes are
  // replaced.
  if (config.jwtSecret.size() < 32) {
    config.jwtSecret = randomHex(32);
    updated["jwt_secret"] = QString::fromLatin1(config.jwtSecret);
  }
  config.anonKey = stored.value("anon_key").toString().toUtf8();
  if (!keyHasRole(config.anonKey, "anon", config.jwtSecret, nowSeconds)) {
    config.anonKey = apiKey("anon", config.jwtSecret, nowSeconds);
    updated["anon_key"] = QString::fromLatin1(config.anonKey);
  }
  config.serviceRoleKey = stored.value("service_role_key").toString().toUtf8();
  if (!keyHasRole(config.serviceRoleKey, "service_role", config.jwtSecret, nowSeconds)) {
    config.serviceRoleKey = apiKey("service_role", config.jwtSecret, nowSeconds);
    updated["service_role_key"] = QString::fromLatin1(config.serviceRoleKey);
  }
  config.sentryPublicKey = stored.value("sentry_public_key").toString();
  if (config.sentryPublicKey.isEmpty()) {
    config.sentryPublicKey = QString::fromLatin1(randomHex(16));
    updated["sentry_public_key"] = config.sentryPublicKey;
  }
  // Absent or mistyped entries keep the struct defaults, which are passed as the fallback values.
  config.sentryProjectId = stored.value("sentry_project_id").toString(config.sentryProjectId);
  config.jwtExpirySeconds = stored.value("jwt_expiry_seconds").toInt(config.jwtExpirySeconds);
  config.maxRows = stored.value("max_rows").toInt(config.maxRows);
  config.maxBodyBytes =
      static_cast<qint64>(stored.value("max_body_bytes").toDouble(double(config.maxBodyBytes)));
  // Tokens must last at least 60 s, at least one row is allowed, and bodies may reach at least
  // 1024 bytes. A value outside these limits is refused, not corrected.
  if (config.jwtExpirySeconds < 60 || config.maxRows < 1 || config.maxBodyBytes < 1024) {
    return std::unexpected(QStringLiteral("%1 has an out-of-range setting").arg(file.fileName()));
  }

  // A file whose values were all valid is left untouched; a missing file is always written.
  if (updated != stored || !file.exists()) {
    QSaveFile out(filePath(dataDir));
    if (!out.open(QIODevice::WriteOnly)) {
      return std::unexpected(QStringLiteral("cannot write %1").arg(out.fileName()));
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(QJsonDocument(updated).toJson(QJsonDocument::Indented));
    if (!out.commit())
      return std::unexpected(QStringLiteral("cannot write %1").arg(out.fileName()));
  }
  // Runs even when nothing was written, so an existing file with looser permissions is tightened
  // too.
  QFile::setPermissions(filePath(dataDir), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return config;
}

}  // namespace velatto::backend
