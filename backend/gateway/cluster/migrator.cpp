/*
 * Runs the blocking database setup for the backend against a PostgresCluster. It creates or
 * recreates the velatto database through the postgres maintenance database, applies the migration
 * and seed scripts carried as resources, and calls the demo helper functions those seeds may
 * define. Each public method opens its own BlockingSession, so the methods can be called in any
 * order, although the demo calls only find their functions after the seed has run. Errors come
 * back as text, with server errors formatted by describe.
 */
#include "gateway/cluster/migrator.h"

#include "gateway/db/blocking_session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace velatto::backend {

namespace {

// Formats a server error as "[SQLSTATE] message (detail)", leaving out the parentheses when there
// is no detail.
QString describe(const PgError &error) {
  QString text = error.message;
  if (!error.detail.isEmpty()) text += QStringLiteral(" (") + error.detail + QLatin1Char(')');
  return QStringLiteral("[%1] %2").arg(QString::fromLatin1(error.sqlState), text);
}

}  // namespace

std::expected<void, QString> Migrator::ensureDatabase() {
  // Connects to the postgres database because velatto may not exist yet. An existing velatto
  // database is left as it is.
  auto session = BlockingSession::open(cluster_.connInfo("postgres", "postgres"));
  if (!session) return std::unexpected(session.error());
  auto exists = (*session)->execute(
      PgStatement{"select 1 from pg_database where datname = $1", {QByteArray(kDatabase)}});
  if (!exists) return std::unexpected(describe(exists.error()));
  if (!exists->rows.isEmpty()) return {};
  // template0 gives an empty database whose UTF8 encoding need not match template1's.
  auto created = (*session)->execute(QByteArray("create database ") + kDatabase +
                                     " template template0 encoding 'UTF8'");
  if (!created) return std::unexpected(describe(created.error()));
  return {};
}

std::expected<void, QString> Migrator::recreateDatabase() {
  auto session = BlockingSession::open(cluster_.connInfo("postgres", "postgres"));
  if (!session) return std::unexpected(session.error());
  auto dropped =
      (*session)->execute(QByteArray("drop database if exists ") + kDatabase + " with (force)");
  if (!dropped) return std::unexpected(describe(dropped.error()));
  return ensureDatabase();
}

std::expected<Migrator::Report, QString> Migrator::migrate() {
  // Only files directly in :/sql match, since QDir::Files leaves the seed subfolder out of the
  // listing.
  return applyScripts(QStringLiteral(":/sql"), QStringLiteral("migration"));
}

std::expected<Migrator::Report, QString> Migrator::seed() {
  return applyScripts(QStringLiteral(":/sql/seed"), QStringLiteral("seed"));
}

std::expected<void, QString> Migrator::refreshDemo(const QDate &today) {
  auto session = BlockingSession::open(cluster_.connInfo("postgres", kDatabase));
  if (!session) return std::unexpected(session.error());
  // Each part of the demo keeps its own days: devtools.refresh_demo_<part>(today), in name order.
  auto functions = (*session)->execute(
      "select p.oid::regprocedure::text from pg_proc p "
      "where p.pronamespace = 'devtools'::regnamespace and p.proname like 'refresh\\_demo\\_%' "
      "and p.proargtypes = '1082'::oidvector order by p.proname");
  if (!functions) return std::unexpected(describe(functions.error()));
  // The LIKE pattern escapes the underscores so they match literally, and only functions with that
  // single argument type are listed, ordered by name.
  for (qsizetype i = 0; i < functions->rows.size(); ++i) {
    // The name comes from the catalogue as regprocedure text: already qualified and quoted.
    const QByteArray name = functions->text(i, 0);
    // Cuts the argument list off the signature: "devtools.refresh_demo_x(date)" gives "select
    // devtools.refresh_demo_x($1::date)". The date is sent as ISO text of the form YYYY-MM-DD.
    const QByteArray call = "select " + name.left(name.indexOf('(')) + "($1::date)";
    auto refreshed = (*session)->execute(PgStatement{call, {today.toString(Qt::ISODate).toUtf8()}});
    // The first failing call stops the loop, and the calls already made are not undone here.
    if (!refreshed) return std::unexpected(describe(refreshed.error()));
  }
  return {};
}

std::expected<void, QString> Migrator::addressDemo(const QString &publicUrl) {
  auto session = BlockingSession::open(cluster_.connInfo("postgres", kDatabase));
  if (!session) return std::unexpected(session.error());
  auto found = (*session)->execute(
      "select 1 from pg_proc p where p.pronamespace = 'devtools'::regnamespace "
      "and p.proname = 'set_demo_address'");
  if (!found) return std::unexpected(describe(found.error()));
  // Without the function, as when no seed was applied, there is nothing to point and the call
  // succeeds.
  if (found->rows.isEmpty()) return {};
  auto set = (*session)->execute(
      PgStatement{"select devtools.set_demo_address($1::text)", {publicUrl.toUtf8()}});
  if (!set) return std::unexpected(describe(set.error()));
  return {};
}

std::expected<Migrator::Report, QString> Migrator::applyScripts(const QString &resourceDir,
                                                                const QString &kind) {
  auto opened = BlockingSession::open(cluster_.connInfo("postgres", kDatabase));
  if (!opened) return std::unexpected(opened.error());
  BlockingSession &session = **opened;
  // The bookkeeping schema and table are created idempotently on every run, so a fresh database
  // needs no separate step.
  auto prepared = session.execute(
      "create schema if not exists velatto_meta;"
      "create table if not exists velatto_meta.applied_scripts ("
      "  kind text not null, name text not null, checksum text not null,"
      "  applied_at timestamptz not null default now(), primary key (kind, name))");
  if (!prepared) return std::unexpected(describe(prepared.error()));

  Report report;
  // QDir::Name sorts file names as text: "010_b.sql" runs after "002_a.sql", but "10_b.sql" would
  // run before "9_a.sql".
  const QStringList names =
      QDir(resourceDir).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
  for (const QString &name : names) {
    QFile file(resourceDir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly)) {
      return std::unexpected(QStringLiteral("cannot read %1").arg(file.fileName()));
    }
    const QByteArray sql = file.readAll();
    const QByteArray checksum = QCryptographicHash::hash(sql, QCryptographicHash::Sha256).toHex();
    auto known = session.execute(PgStatement{
        "select checksum from velatto_meta.applied_scripts where kind = $1 and name = $2",
        {kind.toUtf8(), name.toUtf8()}});
    if (!known) return std::unexpected(describe(known.error()));
    // A recorded script is never run again, whatever its checksum; an edited one is only reported.
    // The record key is kind plus name, so a seed and a migration may share a file name.
    if (!known->rows.isEmpty()) {
      if (known->text(0, 0) != checksum) report.changedSinceApplied.append(name);
      continue;
    }
    if (auto begun = session.execute("begin"); !begun)
      return std::unexpected(describe(begun.error()));
    // The script and its record share one transaction, so a failure in either leaves neither
    // behind. Scripts applied earlier in this run stay committed.
    auto ran = session.execute(sql);
    if (ran) {
      ran = session.execute(PgStatement{
          "insert into velatto_meta.applied_scripts (kind, name, checksum) values ($1, $2, $3)",
          {kind.toUtf8(), name.toUtf8(), checksum}});
    }
    if (!ran) {
      session.execute("rollback");
      return std::unexpected(
          QStringLiteral("%1 %2 failed: %3").arg(kind, name, describe(ran.error())));
    }
    if (auto committed = session.execute("commit"); !committed) {
      return std::unexpected(describe(committed.error()));
    }
    report.applied.append(name);
  }
  return report;
}

}  // namespace velatto::backend
