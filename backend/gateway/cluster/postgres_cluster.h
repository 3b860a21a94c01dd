#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>

namespace velatto::backend {

// The backend's own PostgreSQL 15 cluster inside a data directory: <dir>/pg holds the cluster,
// <dir>/run its Unix socket (the only way in; no TCP). When started as root, every server tool
// runs as the `postgres` system user, which owns both folders.
class PostgresCluster {
 public:
  explicit PostgresCluster(const QString &dataDir);

  [[nodiscard]] QString dataDir() const { return dataDir_; }
  [[nodiscard]] QString clusterDir() const;
  [[nodiscard]] QString socketDir() const;
  [[nodiscard]] QString logFile() const;
  [[nodiscard]] static QString binDir();

  // Creates the folders and runs initdb when the cluster does not exist yet.
  std::expected<void, QString> ensureInitialised();
  // Starts the server (waiting until it accepts connections); true if this call started it.
  std::expected<bool, QString> start();
  std::expected<void, QString> stop();
  [[nodiscard]] bool isRunning() const;

  // libpq connection string for a database role over the private socket.
  [[nodiscard]] QByteArray connInfo(const QByteArray &role, const QByteArray &database) const;

 private:
  std::expected<QByteArray, QString> runTool(const QString &tool, const QStringList &arguments,
                                             int timeoutMs) const;
  std::expected<void, QString> writeServerSettings() const;
  std::expected<void, QString> handFoldersToServerUser() const;

  QString dataDir_;
};

}  // namespace velatto::backend
