#pragma once

#include "gateway/cluster/postgres_cluster.h"

#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

namespace velatto::backend {

// What `serve` does while the backend runs: the gateway is a child process on a listening socket
// the supervisor keeps open (so a restart loses no connection attempt, and the port stays the
// same). A gateway that dies is started again; one that keeps dying (5 times within a minute)
// makes the supervisor stop PostgreSQL and give up, so nothing is left half running. A
// PostgreSQL server that died is started again.
class GatewaySupervisor : public QObject {
  Q_OBJECT

 public:
  GatewaySupervisor(PostgresCluster &cluster, QString program, QStringList arguments,
                    int listeningDescriptor);

  void start();
  // Stops the gateway (SIGTERM, then SIGKILL after 10 s); `stopped` follows.
  void stop();

 signals:
  void stopped();
  void gaveUp(const QString &reason);

 private:
  void launch();
  void onExited(int exitCode, QProcess::ExitStatus status);
  void watchDatabase();

  PostgresCluster &cluster_;
  QString program_;
  QStringList arguments_;
  int listeningDescriptor_;
  QProcess process_;
  QTimer restart_;
  QTimer databaseWatch_;
  QList<qint64> recentFailures_;
  bool stopping_ = false;
};

}  // namespace velatto::backend
