#include "gateway/cli/backend_commands.h"

#include "app/platform/clock.h"
#include "gateway/cluster/backend_config.h"
#include "gateway/cluster/migrator.h"
#include "gateway/cluster/postgres_cluster.h"
#include "gateway/db/blocking_session.h"
#include "gateway/db/pg_listener.h"
#include "gateway/db/pg_pool.h"
#include "gateway/db/schema_cache.h"
#include "gateway/http/gateway_server.h"
#include "gateway/support/unix_signals.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <sys/file.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace velatto::backend {

namespace {

constexpr int kPoolSize = 8;

int fail(const QString &message) {
  std::fprintf(stderr, "velatto-backend: %s\n", qPrintable(message));
  return 1;
}

void note(const QString &message) {
  std::fprintf(stderr, "velatto-backend: %s\n", qPrintable(message));
  std::fflush(stderr);
}

// One serve (or reset) per data folder at a time, held while the process lives.
std::expected<int, QString> lockDataDir(const QString &dataDir) {
  if (!QDir().mkpath(dataDir))
    return std::unexpected(QStringLiteral("cannot create %1").arg(dataDir));
  const QByteArray path =
      QFile::encodeName(QDir(dataDir).filePath(QStringLiteral(".velatto-backend.lock")));
  const int fd = ::open(path.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0)
    return std::unexpected(QStringLiteral("cannot open %1").arg(QString::fromLocal8Bit(path)));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::unexpected(QStringLiteral("another velatto-backend is using %1").arg(dataDir));
  }
  return fd;
}

std::expected<void, QString> prepareDatabase(PostgresCluster &cluster, bool recreate,
                                             bool seedDemo) {
  Migrator migrator(cluster);
  if (auto ready = recreate ? migrator.recreateDatabase() : migrator.ensureDatabase(); !ready) {
    return std::unexpected(ready.error());
  }
  auto migrated = migrator.migrate();
  if (!migrated) return std::unexpected(migrated.error());
  for (const QString &name : migrated->changedSinceApplied) {
    note(QStringLiteral("warning: migration %1 changed after it ran; `reset` rebuilds the database")
             .arg(name));
  }
  if (!migrated->applied.isEmpty())
    note(QStringLiteral("applied %1").arg(migrated->applied.join(QStringLiteral(", "))));
  if (seedDemo) {
    auto seeded = migrator.seed();
    if (!seeded) return std::unexpected(seeded.error());
    if (!seeded->applied.isEmpty())
      note(QStringLiteral("seeded %1").arg(seeded->applied.join(QStringLiteral(", "))));
    if (auto refreshed = migrator.refreshDemo(QDate::currentDate()); !refreshed)
      return std::unexpected(refreshed.error());
  }
  return {};
}

// NOTIFY pgrst, 'reload schema' (as with the hosted service) makes new tables and functions
// visible without a restart. Requests build their SQL without suspending, so swapping the cache
// between events is safe.
QCoro::Task<> reloadSchema(PgPool &pool, SchemaCache &schema) {
  const auto rows = co_await pool.run(SchemaCache::catalogueQueries());
  if (!rows) {
    note(QStringLiteral("schema reload failed: %1").arg(rows.error().message));
    co_return;
  }
  schema = SchemaCache::fromRows(*rows);
  note(QStringLiteral("schema reloaded"));
}

// One reload at a time: notices that arrive meanwhile cause one more reload after it, so an
// older catalogue read can never overwrite a newer one.
class SchemaReloader {
 public:
  SchemaReloader(PgPool &pool, SchemaCache &schema) : pool_(pool), schema_(schema) {}

  void request() {
    if (running_) {
      again_ = true;
      return;
    }
    run();
  }

 private:
  QCoro::Task<> run() {
    running_ = true;
    do {
      again_ = false;
      co_await reloadSchema(pool_, schema_);
    } while (again_);
    running_ = false;
  }

  PgPool &pool_;
  SchemaCache &schema_;
  bool running_ = false;
  bool again_ = false;
};

}  // namespace

int runServe(const CommandLine &line) {
  auto lock = lockDataDir(line.dataDir);
  if (!lock) return fail(lock.error());
  platform::Clock &clock = platform::systemClock();
  auto config = BackendConfig::loadOrCreate(line.dataDir, clock.nowMs() / 1000);
  if (!config) return fail(config.error());

  PostgresCluster cluster(line.dataDir);
  if (auto initialised = cluster.ensureInitialised(); !initialised)
    return fail(initialised.error());
  if (auto started = cluster.start(); !started) return fail(started.error());
  const auto stopCluster = [&cluster] {
    if (auto stopped = cluster.stop(); !stopped) note(stopped.error());
  };
  if (auto prepared = prepareDatabase(cluster, false, line.seedDemo); !prepared) {
    stopCluster();
    return fail(prepared.error());
  }

  std::optional<SchemaCache> schema;
  {
    auto session = BlockingSession::open(cluster.connInfo("postgres", Migrator::kDatabase));
    if (!session) {
      stopCluster();
      return fail(session.error());
    }
    auto loaded = SchemaCache::load(**session);
    if (!loaded) {
      stopCluster();
      return fail(loaded.error().message);
    }
    schema = std::move(*loaded);
  }
  auto pool = PgPool::open(cluster.connInfo("authenticator", Migrator::kDatabase), kPoolSize);
  auto listener = PgListener::open(cluster.connInfo("postgres", Migrator::kDatabase),
                                   {QByteArray("velatto_realtime"), QByteArray("pgrst")});
  if (!pool || !listener) {
    stopCluster();
    return fail(pool ? listener.error() : pool.error());
  }

  auto tcp = std::make_unique<QTcpServer>();
  if (!tcp->listen(QHostAddress::LocalHost, quint16(line.port))) {
    stopCluster();
    return fail(
        QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(line.port).arg(tcp->errorString()));
  }
  const QString url = QStringLiteral("http://127.0.0.1:%1").arg(tcp->serverPort());
  GatewayContext context{*config, **pool, *schema, clock, url};
  GatewayServer server(context, std::chrono::milliseconds(line.latencyMs), line.updatesDir);
  server.bind(tcp.release());
  SchemaReloader reloader(**pool, *schema);
  QObject::connect(listener->get(), &PgListener::notified, &server,
                   [&server, &reloader](const QByteArray &channel, const QByteArray &payload) {
                     if (channel == "velatto_realtime") {
                       server.realtime().deliverDatabaseNotice(payload);
                     } else if (payload.contains("reload schema")) {
                       reloader.request();
                     }
                   });

  UnixSignalWatcher stopSignals({SIGINT, SIGTERM});
  QObject::connect(&stopSignals, &UnixSignalWatcher::received, qApp,
                   [](int) { QCoreApplication::quit(); });

  std::printf("ready %s anon=%s\n", qPrintable(url), config->anonKey.constData());
  std::fflush(stdout);
  const int code = QCoreApplication::exec();
  note(QStringLiteral("stopping"));
  listener->reset();
  pool->reset();
  stopCluster();
  return code;
}

int runReset(const CommandLine &line) {
  auto lock = lockDataDir(line.dataDir);
  if (!lock) return fail(lock.error());
  if (auto config =
          BackendConfig::loadOrCreate(line.dataDir, platform::systemClock().nowMs() / 1000);
      !config) {
    return fail(config.error());
  }
  PostgresCluster cluster(line.dataDir);
  if (auto initialised = cluster.ensureInitialised(); !initialised)
    return fail(initialised.error());
  auto started = cluster.start();
  if (!started) return fail(started.error());
  auto prepared = prepareDatabase(cluster, true, line.seedDemo);
  if (*started) {
    if (auto stopped = cluster.stop(); !stopped) note(stopped.error());
  }
  if (!prepared) return fail(prepared.error());
  note(QStringLiteral("database rebuilt in %1").arg(cluster.dataDir()));
  return 0;
}

int runPsql(const CommandLine &line) {
  PostgresCluster cluster(line.dataDir);
  if (!cluster.isRunning()) {
    return fail(QStringLiteral("no backend is running on %1 (start it with `serve`)")
                    .arg(cluster.dataDir()));
  }
  const QByteArray program = QFile::encodeName(PostgresCluster::binDir() + QStringLiteral("/psql"));
  QList<QByteArray> arguments{program, "--no-psqlrc", "-h", QFile::encodeName(cluster.socketDir()),
                              "-U",    "postgres",    "-d", Migrator::kDatabase};
  for (const QString &argument : line.passThrough) arguments.append(argument.toLocal8Bit());
  std::vector<char *> argv;
  for (QByteArray &argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv(program.constData(), argv.data());
  return fail(QStringLiteral("cannot run %1").arg(QString::fromLocal8Bit(program)));
}

int runEnv(const CommandLine &line) {
  auto config = BackendConfig::loadOrCreate(line.dataDir, platform::systemClock().nowMs() / 1000);
  if (!config) return fail(config.error());
  const QUrl url(line.url);
  if (!url.isValid() || url.host().isEmpty() || url.port() < 0)
    return fail(QStringLiteral("--url needs http://host:port"));
  const QString dsn = QStringLiteral("http://%1@%2:%3/%4")
                          .arg(config->sentryPublicKey, url.host())
                          .arg(url.port())
                          .arg(config->sentryProjectId);
  std::printf(
      "VELATTO_BACKEND_URL=%s\nVELATTO_ANON_KEY=%s\nVELATTO_SERVICE_KEY=%s\n"
      "VELATTO_SENTRY_DSN=%s\nVELATTO_BACKEND_DATA=%s\n",
      qPrintable(url.toString(QUrl::RemovePath | QUrl::StripTrailingSlash)),
      config->anonKey.constData(), config->serviceRoleKey.constData(), qPrintable(dsn),
      qPrintable(QDir(line.dataDir).absolutePath()));
  return 0;
}

}  // namespace velatto::backend
