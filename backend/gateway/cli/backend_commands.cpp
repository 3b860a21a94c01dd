/*
 * Implements the command-line subcommands that run the local backend. serve locks the data folder,
 * starts the PostgreSQL cluster, and migrates and optionally seeds the database. It then opens the
 * loopback socket and runs the gateway as a supervised child process. gateway is that child: it
 * serves HTTP through a connection pool and reloads its schema cache on database notices. reset
 * rebuilds the database under the same lock, psql replaces the process with the cluster's psql,
 * and env prints the variables a client needs.
 */
#include "gateway/cli/backend_commands.h"

#include "app/platform/clock.h"
#include "gateway/cli/gateway_supervisor.h"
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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace velatto::backend {

namespace {

// The number of connections the gateway's pool opens as the authenticator role.
constexpr int kPoolSize = 8;

// Returns 1 so that callers can write return fail(...) as their exit code.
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
  // The descriptor is returned and never closed here, so the flock lasts until the process exits.
  // O_CLOEXEC keeps child processes from inheriting it.
  if (!QDir().mkpath(dataDir))
    return std::unexpected(QStringLiteral("cannot create %1").arg(dataDir));
  const QByteArray path =
      QFile::encodeName(QDir(dataDir).filePath(QStringLiteral(".velatto-backend.lock")));
  const int fd = ::open(path.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0)
    return std::unexpected(QStringLiteral("cannot open %1").arg(QString::fromLocal8Bit(path)));
  // LOCK_NB makes a second process fail at once instead of waiting for the lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::unexpected(QStringLiteral("another velatto-backend is using %1").arg(dataDir));
  }
  return fd;
}

std::expected<void, QString> prepareDatabase(PostgresCluster &cluster, bool recreate,
                                             bool seedDemo) {
  Migrator migrator(cluster);
  // recreate rebuilds the database; otherwise an existing database is kept and the migrator runs
  // on it.
  if (auto ready = recreate ? migrator.recreateDatabase() : migrator.ensureDatabase(); !ready) {
    return std::unexpected(ready.error());
  }
  auto migrated = migrator.migrate();
  if (!migrated) return std::unexpected(migrated.error());
  for (const QString &name : migrated->changedSinceApplied) {
    // A changed migration is reported as a warning and does not stop startup.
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
    // Demo data is refreshed against today's date after seeding.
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
  // On failure the previous cache stays in place.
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

  // A request during a reload only sets again_. Three notices arriving during one reload therefore
  // cause a single further reload, not three.
  void request() {
    if (running_) {
      again_ = true;
      return;
    }
    run();
  }

 private:
  // request() does not await this task; running_ and again_ carry its state from one call to the
  // next.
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

// Raises the descriptor limit to what the system allows, and returns it: connections are capped
// well below it so that the gateway always has descriptors for its own work.
rlim_t raiseDescriptorLimit() {
  rlimit limit{};
  // When the limit cannot be read, 1024 is assumed.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    // The soft limit is raised to the hard limit, but no higher than 65536. It is then read back,
    // so the returned value is what took effect even if setrlimit failed.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur;
}

// 127.0.0.1:port, bound and listening, close-on-exec (the supervisor hands it to the gateway).
std::expected<int, QString> listeningSocket(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
  // SO_REUSEADDR lets a restart bind the port again while old connections still linger in
  // TIME_WAIT.
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(quint16(port));
  // Loopback only, so nothing off this machine can connect.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(fd, 511) != 0) {
    const QString error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return std::unexpected(error);
  }
  return fd;
}

int boundPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  // Returns the port actually bound, which is the one the system chose when 0 was asked for, or -1
  // if it cannot be read.
  if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) return -1;
  return ntohs(address.sin_port);
}

}  // namespace

// serve: the cluster, the database, then the gateway as a supervised child process.
int runServe(const CommandLine &line) {
  // lock stays in scope for the whole function, which keeps the data folder locked until serve
  // exits.
  auto lock = lockDataDir(line.dataDir);
  if (!lock) return fail(lock.error());
  platform::Clock &clock = platform::systemClock();
  auto config = BackendConfig::loadOrCreate(line.dataDir, clock.nowMs() / 1000);
  if (!config) return fail(config.error());

  PostgresCluster cluster(line.dataDir);
  if (auto initialised = cluster.ensureInitialised(); !initialised)
    return fail(initialised.error());
  if (auto started = cluster.start(); !started) return fail(started.error());
  // Every failure after the cluster has started stops it again before returning.
  const auto stopCluster = [&cluster] {
    if (auto stopped = cluster.stop(); !stopped) note(stopped.error());
  };
  if (auto prepared = prepareDatabase(cluster, false, line.seedDemo); !prepared) {
    stopCluster();
    return fail(prepared.error());
  }
  auto socket = listeningSocket(line.port);
  if (!socket) {
    stopCluster();
    return fail(
        QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(line.port).arg(socket.error()));
  }
  // The return value is not needed here; only the raised limit for this process matters.
  raiseDescriptorLimit();
  if (line.seedDemo) {
    Migrator migrator(cluster);
    // Demo data is given the URL with the port actually bound.
    const QString publicUrl = QStringLiteral("http://127.0.0.1:%1").arg(boundPort(*socket));
    if (auto addressed = migrator.addressDemo(publicUrl); !addressed) {
      ::close(*socket);
      stopCluster();
      return fail(addressed.error());
    }
  }

  // The child runs this same executable with the gateway subcommand and receives the socket by its
  // descriptor number.
  QStringList arguments{
      QStringLiteral("gateway"),      QStringLiteral("--data-dir"), line.dataDir,
      QStringLiteral("--listen-fd"),  QString::number(*socket),     QStringLiteral("--latency-ms"),
      QString::number(line.latencyMs)};
  if (!line.updatesDir.isEmpty()) arguments << QStringLiteral("--updates-dir") << line.updatesDir;
  GatewaySupervisor supervisor(cluster, QCoreApplication::applicationFilePath(), arguments,
                               *socket);
  int code = 0;
  // A normal stop ends the event loop with exit code 0, while gaveUp ends it with 1.
  QObject::connect(&supervisor, &GatewaySupervisor::stopped, qApp,
                   [] { QCoreApplication::quit(); });
  QObject::connect(&supervisor, &GatewaySupervisor::gaveUp, qApp, [&code](const QString &reason) {
    note(reason);
    code = 1;
    QCoreApplication::quit();
  });
  // SIGINT and SIGTERM ask the supervisor to stop the gateway. The event loop ends only when the
  // supervisor reports stopped or gives up.
  UnixSignalWatcher stopSignals({SIGINT, SIGTERM});
  QObject::connect(&stopSignals, &UnixSignalWatcher::received, &supervisor,
                   [&supervisor](int) { supervisor.stop(); });
  note(QStringLiteral("listening on 127.0.0.1:%1").arg(boundPort(*socket)));
  supervisor.start();
  QCoreApplication::exec();
  note(QStringLiteral("stopping"));
  ::close(*socket);
  // The cluster is stopped only after the event loop has returned and the socket is closed.
  stopCluster();
  return code;
}

// gateway: serves HTTP on the listening socket `serve` handed down, against the running cluster.
int runGateway(const CommandLine &line) {
  // A parent id of 1 means this process has been reparented to init, so the gateway refuses to run
  // on its own.
  if (::getppid() == 1) return fail(QStringLiteral("the gateway runs under `serve`"));
  platform::Clock &clock = platform::systemClock();
  auto config = BackendConfig::loadOrCreate(line.dataDir, clock.nowMs() / 1000);
  if (!config) return fail(config.error());
  // The descriptor count bounds the number of HTTP connections further down.
  const rlim_t descriptors = raiseDescriptorLimit();
  PostgresCluster cluster(line.dataDir);

  std::optional<SchemaCache> schema;
  {
    // The blocking session lives only inside this block, so it is closed before the pool opens.
    auto session = BlockingSession::open(cluster.connInfo("postgres", Migrator::kDatabase));
    if (!session) return fail(session.error());
    auto loaded = SchemaCache::load(**session);
    if (!loaded) return fail(loaded.error().message);
    schema = std::move(*loaded);
  }
  // Pool connections log in as authenticator; runAsCaller sets the role each request runs as, per
  // transaction.
  auto pool = PgPool::open(cluster.connInfo("authenticator", Migrator::kDatabase), kPoolSize);
  if (!pool) return fail(pool.error());
  // The listener uses its own connection, as postgres, for the realtime, access and schema
  // channels.
  auto listener = PgListener::open(
      cluster.connInfo("postgres", Migrator::kDatabase),
      {QByteArray("velatto_realtime"), QByteArray("velatto_access"), QByteArray("pgrst")});
  if (!listener) return fail(listener.error());

  HttpLimits limits;
  limits.maxBodyBytes = config->maxBodyBytes;
  // Connections stay 128 below the descriptor limit when that limit is above 256, and are capped
  // at 128 otherwise. With 1024 descriptors that allows at most 896, and never more than the
  // HttpLimits default.
  limits.maxConnections = int(
      std::min<rlim_t>(rlim_t(limits.maxConnections), descriptors > 256 ? descriptors - 128 : 128));
  GuessLimits guesses(clock);
  const int port = boundPort(line.listenFd);
  const QString url = QStringLiteral("http://127.0.0.1:%1").arg(port);
  // The context holds references to these locals, and all of them outlive the event loop.
  GatewayContext context{*config, **pool, *schema, clock, url, guesses};
  GatewayServer server(context, limits, std::chrono::milliseconds(line.latencyMs), line.updatesDir);
  if (!server.adopt(line.listenFd))
    return fail(QStringLiteral("cannot serve on the socket: %1").arg(server.errorString()));
  SchemaReloader reloader(**pool, *schema);
  // Any channel other than the two realtime ones triggers a reload only when its payload contains
  // reload schema.
  QObject::connect(listener->get(), &PgListener::notified, &server,
                   [&server, &reloader](const QByteArray &channel, const QByteArray &payload) {
                     if (channel == "velatto_realtime") {
                       server.realtime().deliverDatabaseNotice(payload);
                     } else if (channel == "velatto_access") {
                       server.realtime().accessChanged();
                     } else if (payload.contains("reload schema")) {
                       reloader.request();
                     }
                   });
  // Notices sent while the listener was away are lost: catch up on both kinds.
  QObject::connect(listener->get(), &PgListener::reconnected, &server, [&server, &reloader] {
    reloader.request();
    server.realtime().accessChanged();
  });

  UnixSignalWatcher stopSignals({SIGINT, SIGTERM});
  QObject::connect(&stopSignals, &UnixSignalWatcher::received, qApp,
                   [](int) { QCoreApplication::quit(); });

  // The ready line with the URL and the anon key goes to stdout and is flushed at once.
  std::printf("ready %s anon=%s\n", qPrintable(url), config->anonKey.constData());
  std::fflush(stdout);
  const int code = QCoreApplication::exec();
  // The listener and the pool are closed explicitly, in that order, before the remaining locals
  // are destroyed.
  listener->reset();
  pool->reset();
  return code;
}

int runReset(const CommandLine &line) {
  auto lock = lockDataDir(line.dataDir);
  if (!lock) return fail(lock.error());
  // Only success matters here; the loaded config itself is not used.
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
  // true rebuilds the database from scratch.
  auto prepared = prepareDatabase(cluster, true, line.seedDemo);
  // The cluster is stopped only when start's result is true, and before any preparation error is
  // reported.
  if (*started) {
    if (auto stopped = cluster.stop(); !stopped) note(stopped.error());
  }
  if (!prepared) return fail(prepared.error());
  note(QStringLiteral("database rebuilt in %1").arg(cluster.dataDir()));
  return 0;
}

int runPsql(const CommandLine &line) {
  PostgresCluster cluster(line.dataDir);
  // psql needs a running cluster, which it reaches through the cluster's socket directory.
  if (!cluster.isRunning()) {
    return fail(QStringLiteral("no backend is running on %1 (start it with `serve`)")
                    .arg(cluster.dataDir()));
  }
  const QByteArray program = QFile::encodeName(PostgresCluster::binDir() + QStringLiteral("/psql"));
  QList<QByteArray> arguments{program, "--no-psqlrc", "-h", QFile::encodeName(cluster.socketDir()),
                              "-U",    "postgres",    "-d", Migrator::kDatabase};
  for (const QString &argument : line.passThrough) arguments.append(argument.toLocal8Bit());
  std::vector<char *> argv;
  // argv points into arguments, which stays alive until execv.
  for (QByteArray &argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv(program.constData(), argv.data());
  // Reached only when execv fails, since on success the process becomes psql.
  return fail(QStringLiteral("cannot run %1").arg(QString::fromLocal8Bit(program)));
}

int runEnv(const CommandLine &line) {
  auto config = BackendConfig::loadOrCreate(line.dataDir, platform::systemClock().nowMs() / 1000);
  if (!config) return fail(config.error());
  const QUrl url(line.url);
  // A URL without an explicit port gives port() -1 and is refused.
  if (!url.isValid() || url.host().isEmpty() || url.port() < 0)
    return fail(QStringLiteral("--url needs http://host:port"));
  // The DSN names the configured public key as its user, the given host and port as its address,
  // and the project id as its path.
  const QString dsn = QStringLiteral("http://%1@%2:%3/%4")
                          .arg(config->sentryPublicKey, url.host())
                          .arg(url.port())
                          .arg(config->sentryProjectId);
  // The URL is printed without its path or trailing slash, followed by both keys, the DSN and the
  // absolute data folder.
  std::printf(
      "VELATTO_BACKEND_URL=%s\nVELATTO_ANON_KEY=%s\nVELATTO_SERVICE_KEY=%s\n"
      "VELATTO_SENTRY_DSN=%s\nVELATTO_BACKEND_DATA=%s\n",
      qPrintable(url.toString(QUrl::RemovePath | QUrl::StripTrailingSlash)),
      config->anonKey.constData(), config->serviceRoleKey.constData(), qPrintable(dsn),
      qPrintable(QDir(line.dataDir).absolutePath()));
  return 0;
}

}  // namespace velatto::backend
