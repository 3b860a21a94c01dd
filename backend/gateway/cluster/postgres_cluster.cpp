/*
 * Manages a private PostgreSQL cluster under one data directory by running the server's
 * command-line tools as child processes. ensureInitialised checks the path, creates the folders
 * and runs initdb once. start rewrites the settings files, fixes their ownership and launches the
 * server through pg_ctl; stop and isRunning also go through pg_ctl. Every tool call passes through
 * runTool, which strips PG* variables, forces a C.UTF-8 locale and, when the process is root,
 * switches to the postgres system user before exec. The expected order is ensureInitialised, then
 * start, with connInfo used afterwards to reach the server through its socket folder.
 */
#include "gateway/cluster/postgres_cluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace velatto::backend {

namespace {

// Limit in bytes on the full socket path; ensureInitialised compares the socket folder plus the
// server's socket file name against it.
constexpr int kSocketPathLimit = 107;

struct ServerUser {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The system user the server runs as: ourselves, or `postgres` when we are root (the server
// refuses to run as root).
std::expected<std::optional<ServerUser>, QString> serverUser() {
  // Not root: an empty optional means tools run as the current user with no switch.
  if (geteuid() != 0) return std::optional<ServerUser>();
  // Looked up on every call; a missing entry is an error only when running as root.
  const passwd *entry = getpwnam("postgres");
  if (!entry)
    return std::unexpected(QStringLiteral("running as root needs a `postgres` system user"));
  return std::optional<ServerUser>(ServerUser{entry->pw_uid, entry->pw_gid});
}

// Rejects single quotes, backslashes and characters below 0x20, because the path is later placed
// inside single-quoted values in the server settings and in the libpq connection string.
bool safeForSettings(const QString &path) {
  for (const QChar c : path) {
    if (c == QLatin1Char('\'') || c == QLatin1Char('\\') || c.unicode() < 0x20) return false;
  }
  return true;
}

}  // namespace

// Stored absolute so the derived folder, socket and log paths do not depend on the working
// directory, which runTool sets to / for its children.
PostgresCluster::PostgresCluster(const QString &dataDir) : dataDir_(QDir(dataDir).absolutePath()) {}

QString PostgresCluster::clusterDir() const {
  return dataDir_ + QStringLiteral("/pg");
}
QString PostgresCluster::socketDir() const {
  return dataDir_ + QStringLiteral("/run");
}
QString PostgresCluster::logFile() const {
  return clusterDir() + QStringLiteral("/server.log");
}

// Search order: VELATTO_PG_BINDIR when set, the version-15 folder if it holds initdb, then version
// folders under /usr/lib/postgresql in reverse name order, and /usr/bin as the last resort.
// Nothing is cached; runTool calls this again for each run and for its error message.
QString PostgresCluster::binDir() {
  const QString fromEnvironment = qEnvironmentVariable("VELATTO_PG_BINDIR");
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  const QString debian = QStringLiteral("/usr/lib/postgresql/15/bin");
  if (QFileInfo::exists(debian + QStringLiteral("/initdb"))) return debian;
  const QDir versions(QStringLiteral("/usr/lib/postgresql"));
  for (const QString &version :
       versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed)) {
    const QString candidate = versions.filePath(version + QStringLiteral("/bin"));
    if (QFileInfo::exists(candidate + QStringLiteral("/initdb"))) return candidate;
  }
  return QStringLiteral("/usr/bin");
}

// Role and database bytes are inserted unescaped, so callers pass names without single quotes or
// backslashes.
QByteArray PostgresCluster::connInfo(const QByteArray &role, const QByteArray &database) const {
  // Values are single-quoted libpq style; the socket path was checked for quotes at start.
  return "host='" + socketDir().toUtf8() + "' user='" + role + "' dbname='" + database +
         "' connect_timeout=10 application_name='velatto-backend'";
}

// Runs one server tool synchronously and returns its combined output when it exits with code 0.
// Failure to start, a timeout, a crash or a non-zero exit becomes an error message; exit failures
// carry the tool's trimmed output.
std::expected<QByteArray, QString> PostgresCluster::runTool(const QString &tool,
                                                            const QStringList &arguments,
                                                            int timeoutMs) const {
  const auto user = serverUser();
  if (!user) return std::unexpected(user.error());
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Removing every PG-prefixed variable keeps inherited libpq and server settings, such as a data
  // directory or host, from steering the tool; only the explicit arguments count.
  for (const QString &key : environment.keys()) {
    if (key.startsWith(QLatin1String("PG"))) environment.remove(key);
  }
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  process.setProcessEnvironment(environment);
  // The root folder can be entered by any user, so the child still has a valid working directory
  // after switching users.
  process.setWorkingDirectory(QStringLiteral("/"));
  process.setProcessChannelMode(QProcess::MergedChannels);
  if (*user) {
    const ServerUser target = **user;
    // Runs in the child between fork and exec: supplementary groups first, then gid, then uid,
    // because after setuid the process can no longer change its groups. Exit code 126 turns any
    // failure into a failed tool run instead of a tool running as root.
    process.setChildProcessModifier([target] {
      if (setgroups(1, &target.gid) != 0 || setgid(target.gid) != 0 || setuid(target.uid) != 0) {
        _exit(126);
      }
    });
  }
  process.start(binDir() + QLatin1Char('/') + tool, arguments);
  // Both waits block the calling thread; starting is allowed ten seconds.
  if (!process.waitForStarted(10000)) {
    return std::unexpected(
        QStringLiteral("cannot run %1/%2: %3").arg(binDir(), tool, process.errorString()));
  }
  if (!process.waitForFinished(timeoutMs)) {
    // A tool that overruns is killed and briefly waited for, so it is reaped before the timeout
    // error is returned.
    process.kill();
    process.waitForFinished(2000);
    return std::unexpected(QStringLiteral("%1 did not finish in time").arg(tool));
  }
  // Read only after the process ended, so the output is complete; with merged channels it includes
  // the error text.
  const QByteArray output = process.readAll();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    return std::unexpected(QStringLiteral("%1 failed (exit %2): %3")
                               .arg(tool)
                               .arg(process.exitCode())
                               .arg(QString::fromUtf8(output).trimmed()));
  }
  return output;
}

// Creates the cluster and socket folders, sets them to owner-only access, and when root gives them
// to the postgres user. It runs on every initialisation and every start, so it also restores
// ownership that changed in between. Only creation and chown failures abort; the permission call's
// result is not checked.
std::expected<void, QString> PostgresCluster::handFoldersToServerUser() const {
  const auto user = serverUser();
  if (!user) return std::unexpected(user.error());
  for (const QString &folder : {clusterDir(), socketDir()}) {
    if (!QDir().mkpath(folder))
      return std::unexpected(QStringLiteral("cannot create %1").arg(folder));
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (*user && chown(QFile::encodeName(folder).constData(), (*user)->uid, (*user)->gid) != 0) {
      return std::unexpected(QStringLiteral("cannot give %1 to the postgres user").arg(folder));
    }
  }
  return {};
}

// Checks run in order: path characters, socket path length, then creating the data directory. A
// folder holding PG_VERSION counts as an existing cluster and is only handed over again. A
// non-empty folder without it is refused, so initdb never writes among unrelated files.
std::expected<void, QString> PostgresCluster::ensureInitialised() {
  if (!safeForSettings(dataDir_)) {
    return std::unexpected(QStringLiteral(
        "the data directory path may not contain quotes, backslashes or control characters"));
  }
  // The server's default port 5432 is used because the settings never set a port. For example, a
  // 100-byte socket folder plus the 14-byte "/.s.PGSQL.5432" gives 114 bytes, over the 107 limit.
  if ((socketDir() + QStringLiteral("/.s.PGSQL.5432")).toUtf8().size() > kSocketPathLimit) {
    return std::unexpected(
        QStringLiteral("the data directory path is too long for a Unix socket: %1").arg(dataDir_));
  }
  if (!QDir().mkpath(dataDir_))
    return std::unexpected(QStringLiteral("cannot create %1").arg(dataDir_));
  if (QFileInfo::exists(clusterDir() + QStringLiteral("/PG_VERSION"))) {
    return handFoldersToServerUser();
  }
  if (QFileInfo::exists(clusterDir()) && !QDir(clusterDir()).isEmpty()) {
    return std::unexpected(QStringLiteral("%1 exists but holds no cluster").arg(clusterDir()));
  }
  // The folders must exist and belong to the server user before initdb, which runs as that user
  // and writes into the cluster folder.
  if (auto handed = handFoldersToServerUser(); !handed) return handed;
  // Trust authentication is confined to the local socket by the pg_hba.conf that start writes.
  // --no-sync skips flushing the new files to disk, and initdb gets two minutes.
  auto initialised = runTool(QStringLiteral("initdb"),
                             {QStringLiteral("--pgdata=") + clusterDir(),
                              QStringLiteral("--username=postgres"), QStringLiteral("--auth=trust"),
                              QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C.UTF-8"),
                              QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")},
                             120000);
  if (!initialised) return std::unexpected(initialised.error());
  return {};
}

// Runs on every start: velatto.conf and pg_hba.conf are truncated and replaced, while
// postgresql.conf only gains the include line once.
std::expected<void, QString> PostgresCluster::writeServerSettings() const {
  // Only the private socket, trusted because only this user (and root) can open the folder.
  // Commits are durable: a write the gateway acknowledged survives a crash of the server.
  const QString settings = QStringLiteral(
                               "listen_addresses = ''\n"
                               "unix_socket_directories = '%1'\n"
                               "unix_socket_permissions = 0700\n"
                               "timezone = 'UTC'\n"
                               "log_timezone = 'UTC'\n"
                               "max_connections = 60\n"
                               "shared_buffers = 64MB\n"
                               "fsync = on\n"
                               "synchronous_commit = on\n"
                               "log_min_messages = warning\n"
                               "log_min_error_statement = panic\n")
                               .arg(socketDir());
  const QList<std::pair<QString, QByteArray>> files = {
      {clusterDir() + QStringLiteral("/velatto.conf"), settings.toUtf8()},
      {clusterDir() + QStringLiteral("/pg_hba.conf"), QByteArray("local all all trust\n")}};
  for (const auto &[path, content] : files) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      return std::unexpected(QStringLiteral("cannot write %1").arg(path));
    }
    file.write(content);
  }
  QFile main(clusterDir() + QStringLiteral("/postgresql.conf"));
  if (!main.open(QIODevice::ReadWrite))
    return std::unexpected(QStringLiteral("cannot open postgresql.conf"));
  const QByteArray include = "include_if_exists = 'velatto.conf'\n";
  // Appended only when absent, so repeated starts do not stack copies. Placed at the end so its
  // settings override earlier ones in postgresql.conf.
  if (!main.readAll().contains(include)) {
    main.seek(main.size());
    main.write("\n" + include);
  }
  main.close();
  // This re-owns only the two folders, not the files just written, so start changes the owner of
  // the three settings files itself.
  return handFoldersToServerUser();
}

// pg_ctl status exits 0 only while a server runs for this cluster; any other outcome, including
// the tool failing to run, counts as not running.
bool PostgresCluster::isRunning() const {
  return runTool(QStringLiteral("pg_ctl"),
                 {QStringLiteral("status"), QStringLiteral("--pgdata=") + clusterDir()}, 10000)
      .has_value();
}

std::expected<bool, QString> PostgresCluster::start() {
  // Already running: returns false and leaves the settings files untouched.
  if (isRunning()) return false;
  if (auto written = writeServerSettings(); !written) return std::unexpected(written.error());
  // Files written above belong to us; the server needs them readable as its own user.
  if (geteuid() == 0) {
    const auto user = serverUser();
    for (const QString &name : {QStringLiteral("velatto.conf"), QStringLiteral("pg_hba.conf"),
                                QStringLiteral("postgresql.conf")}) {
      const QByteArray path = QFile::encodeName(clusterDir() + QLatin1Char('/') + name);
      if (chown(path.constData(), (*user)->uid, (*user)->gid) != 0) {
        return std::unexpected(QStringLiteral("cannot give %1 to the postgres user").arg(name));
      }
    }
  }
  // --wait blocks until the server accepts connections, for up to 60 seconds; the 90-second
  // process timeout leaves room beyond that.
  auto started = runTool(QStringLiteral("pg_ctl"),
                         {QStringLiteral("start"), QStringLiteral("--pgdata=") + clusterDir(),
                          QStringLiteral("--log=") + logFile(), QStringLiteral("--wait"),
                          QStringLiteral("--timeout=60"), QStringLiteral("--silent")},
                         90000);
  if (!started) {
    // On failure the last 2000 bytes of the server log are appended, because the silent pg_ctl
    // output alone says little about why the server did not come up.
    QFile log(logFile());
    QString tail;
    if (log.open(QIODevice::ReadOnly)) tail = QString::fromUtf8(log.readAll().right(2000));
    return std::unexpected(started.error() + QStringLiteral("\n") + tail);
  }
  return true;
}

std::expected<void, QString> PostgresCluster::stop() {
  // A server that is not running counts as already stopped.
  if (!isRunning()) return {};
  // Fast mode disconnects clients and rolls back their open transactions instead of waiting for
  // the sessions to end.
  auto stopped = runTool(QStringLiteral("pg_ctl"),
                         {QStringLiteral("stop"), QStringLiteral("--pgdata=") + clusterDir(),
                          QStringLiteral("--mode=fast"), QStringLiteral("--wait"),
                          QStringLiteral("--timeout=60"), QStringLiteral("--silent")},
                         90000);
  if (!stopped) return std::unexpected(stopped.error());
  return {};
}

}  // namespace velatto::backend
