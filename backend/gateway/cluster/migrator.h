#pragma once

#include "gateway/cluster/postgres_cluster.h"

#include <QDate>
#include <QStringList>

#include <expected>

namespace velatto::backend {

// Applies the SQL migrations (and, when asked, the demo seed) carried in the binary's resources
// under :/sql and :/sql/seed, each once and in file-name order, recording them in
// velatto_meta.applied_scripts. A script runs inside one transaction with its record.
class Migrator {
 public:
  static constexpr const char *kDatabase = "velatto";

  explicit Migrator(const PostgresCluster &cluster) : cluster_(cluster) {}

  std::expected<void, QString> ensureDatabase();
  // Drops every table, row and function by recreating the database.
  std::expected<void, QString> recreateDatabase();

  struct Report {
    QStringList applied;
    QStringList changedSinceApplied;  // scripts edited after they ran: a reset is advisable
  };
  std::expected<Report, QString> migrate();
  std::expected<Report, QString> seed();
  // Keeps the demo's days relative to `today` (the workstation's date): runs every
  // devtools.refresh_demo_<part>(date) the seeds created, in name order.
  std::expected<void, QString> refreshDemo(const QDate &today);
  // Points the demo's stored addresses (the park's logo in storage) at the gateway's own
  // address, which changes with the port: devtools.set_demo_address(base) when the seed made it.
  std::expected<void, QString> addressDemo(const QString &publicUrl);

 private:
  std::expected<Report, QString> applyScripts(const QString &resourceDir, const QString &kind);

  const PostgresCluster &cluster_;
};

}  // namespace velatto::backend
