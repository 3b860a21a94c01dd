#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace velatto::backend {

// Settings of one backend data directory, kept in <data dir>/config.json (mode 0600).
// Secrets missing from the file are generated at random on first start and written back, so a
// pinned demo configuration only needs to carry the values it wants fixed.
struct BackendConfig {
  QByteArray jwtSecret;
  QByteArray anonKey;
  QByteArray serviceRoleKey;
  int jwtExpirySeconds = 3600;
  QString sentryPublicKey;
  QString sentryProjectId = QStringLiteral("1");
  int maxRows = 1000;
  qint64 maxBodyBytes = 8 * 1024 * 1024;

  static QString filePath(const QString &dataDir);
  // Reads the file (if any), fills and stores what is missing; `nowSeconds` dates new keys.
  static std::expected<BackendConfig, QString> loadOrCreate(const QString &dataDir,
                                                            qint64 nowSeconds);
};

}  // namespace velatto::backend
