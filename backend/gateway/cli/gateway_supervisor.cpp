#include "gateway/cli/gateway_supervisor.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <sys/prctl.h>
#include <csignal>
#include <cstdio>

namespace velatto::backend {

namespace {

constexpr int kMaxFailures = 5;
constexpr qint64 kFailureWindowMs = 60000;

void note(const QString &message) {
  std::fprintf(stderr, "velatto-backend: %s\n", qPrintable(message));
  std::fflush(stderr);
}

// The postmaster's process id from its lock file, when that process still exists.
bool postmasterAlive(const QString &clusterDir) {
  QFile pidFile(clusterDir + QStringLiteral("/postmaster.pid"));
  if (!pidFile.open(QIODevice::ReadOnly)) return false;
  bool ok = false;
  const pid_t pid = pid_t(pidFile.readLine().trimmed().toLongLong(&ok));
  return ok && pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

GatewaySupervisor::GatewaySupervisor(PostgresCluster &cluster, QString program,
                                     QStringList arguments, int listeningDescriptor)
    : cluster_(cluster),
      program_(std::move(program)),
      arguments_(std::move(arguments)),
      listeningDescriptor_(listeningDescriptor) {
  process_.setProcessChannelMode(QProcess::ForwardedChannels);
  process_.setInputChannelMode(QProcess::ForwardedInputChannel);
  const int descriptor = listeningDescriptor_;
  process_.setChildProcessModifier([descriptor] {
    // The listening socket is inherited by the gateway alone (it is close-on-exec elsewhere, so
    // the database server never holds the port), and the gateway ends with its supervisor.
    ::fcntl(descriptor, F_SETFD, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  });
  connect(&process_, &QProcess::finished, this, &GatewaySupervisor::onExited);
  connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) onExited(-1, QProcess::CrashExit);  // no `finished`
  });
  restart_.setSingleShot(true);
  connect(&restart_, &QTimer::timeout, this, &GatewaySupervisor::launch);
  databaseWatch_.setInterval(1000);
  connect(&databaseWatch_, &QTimer::timeout, this, &GatewaySupervisor::watchDatabase);
}

void GatewaySupervisor::start() {
  launch();
  databaseWatch_.start();
}

void GatewaySupervisor::launch() {
  if (stopping_) return;
  process_.start(program_, arguments_);
}

void GatewaySupervisor::stop() {
  stopping_ = true;
  restart_.stop();
  databaseWatch_.stop();
  if (process_.state() == QProcess::NotRunning) {
    emit stopped();
    return;
  }
  process_.terminate();
  QTimer::singleShot(10000, this, [this] {
    if (process_.state() != QProcess::NotRunning) process_.kill();
  });
}

void GatewaySupervisor::onExited(int exitCode, QProcess::ExitStatus status) {
  if (stopping_) {
    emit stopped();
    return;
  }
  const QString how = status == QProcess::CrashExit
                          ? QStringLiteral("was killed (%1)").arg(process_.errorString())
                          : QStringLiteral("exited with code %1").arg(exitCode);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  recentFailures_.append(now);
  while (!recentFailures_.isEmpty() && now - recentFailures_.first() > kFailureWindowMs)
    recentFailures_.removeFirst();
  if (recentFailures_.size() >= kMaxFailures) {
    stopping_ = true;
    databaseWatch_.stop();
    emit gaveUp(QStringLiteral("the gateway %1, %2 times within a minute; giving up")
                    .arg(how)
                    .arg(recentFailures_.size()));
    return;
  }
  // Back off a little more after each failure in the window: 0.25 s, 0.5 s, 1 s, 2 s.
  const int delayMs = 250 << (recentFailures_.size() - 1);
  note(QStringLiteral("the gateway %1; starting it again").arg(how));
  restart_.start(delayMs);
}

void GatewaySupervisor::watchDatabase() {
  if (stopping_ || postmasterAlive(cluster_.clusterDir())) return;
  note(QStringLiteral("PostgreSQL is not running; starting it again"));
  // (Blocking here is fine: the supervisor serves nobody; the gateway answers 503 meanwhile.)
  if (auto started = cluster_.start(); !started) note(started.error());
}

}  // namespace velatto::backend
