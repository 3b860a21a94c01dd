// The database dies under load: on a backend of its own, writes run while the postmaster is
// killed (SIGKILL, no shutdown). Every write the gateway acknowledged must be there once the
// supervisor has PostgreSQL running again, and from the first success after the restart on no
// write may fail (pooled connections the crash closed are reopened before use). Then the gateway
// process itself is killed, and serve must bring it back on the same address.

#include "test_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>

#include <gtest/gtest.h>

namespace velatto::testing {
namespace {

const QString kDemo = QStringLiteral("11111111-1111-4111-8111-111111111111");
constexpr int kInFlight = 8;

bool runScript(const QStringList &arguments) {
  QProcess script;
  script.setProcessChannelMode(QProcess::ForwardedChannels);
  script.start(qEnvironmentVariable("VELATTO_TEST_BACKEND_SCRIPT"), arguments);
  return script.waitForFinished(240000) && script.exitCode() == 0;
}

// Keeps kInFlight inserts going, each with its own id, and remembers what each one answered.
class WriteLoad {
 public:
  explicit WriteLoad(const TestBackend &backend) : backend_(backend) {}

  void start() {
    for (int i = 0; i < kInFlight; ++i) sendOne();
  }
  void stop() { stopping_ = true; }
  [[nodiscard]] bool idle() const { return inFlight_ == 0; }

  QSet<QString> acknowledged;
  int failedAfterRecovery = 0;
  bool killed = false;
  bool outage = false;
  bool recovered = false;

 private:
  void sendOne() {
    if (stopping_) return;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QNetworkRequest request(QUrl(backend_.url + QStringLiteral("/rest/v1/tipos_ingresso")));
    request.setRawHeader("apikey", backend_.serviceKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + backend_.serviceKey.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    request.setTransferTimeout(20000);
    const QByteArray body = QJsonDocument(QJsonObject{{"id", id},
                                                      {"tenant_id", kDemo},
                                                      {"nome", QStringLiteral("carga %1").arg(id)}})
                                .toJson(QJsonDocument::Compact);
    const bool startedAfterRecovery = recovered;
    QNetworkReply *reply = manager_.post(request, body);
    ++inFlight_;
    QObject::connect(reply, &QNetworkReply::finished, [this, reply, id, startedAfterRecovery] {
      --inFlight_;
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      reply->deleteLater();
      if (status == 201) {
        acknowledged.insert(id);
        // (Backends outlive a killed postmaster for a moment and may still commit: recovery is
        // the first success after the outage showed.)
        if (outage) recovered = true;
      } else if (startedAfterRecovery) {
        ++failedAfterRecovery;
      } else if (killed) {
        outage = true;
      }
      sendOne();
    });
  }

  const TestBackend &backend_;
  QNetworkAccessManager manager_;
  int inFlight_ = 0;
  bool stopping_ = false;
};

void runEventsFor(const std::function<bool()> &done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(DatabaseFault, AcknowledgedWritesSurviveAKilledPostmasterAndTheGatewayComesBack) {
  QTemporaryDir dir(QStringLiteral("/tmp/velatto-fault-XXXXXX"));
  ASSERT_TRUE(dir.isValid());
  // (Run as root, the server is the postgres user: it must reach the folder.)
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther);
  ASSERT_TRUE(runScript({QStringLiteral("start"), dir.path(), QStringLiteral("--bin"),
                         qEnvironmentVariable("VELATTO_BACKEND_BIN")}));
  qputenv("VELATTO_TEST_BACKEND_ENV", (dir.path() + QStringLiteral("/backend.env")).toUtf8());
  const auto backend = TestBackend::fromEnvironment();
  ASSERT_TRUE(backend.has_value()) << backend.error().toStdString();

  WriteLoad load(*backend);
  load.start();
  runEventsFor([&] { return load.acknowledged.size() >= 50; }, 20000);
  ASSERT_GE(load.acknowledged.size(), 50) << "no load before the kill";

  QFile pidFile(backend->dataDir + QStringLiteral("/pg/postmaster.pid"));
  ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
  const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toLongLong());
  ASSERT_GT(postmaster, 0);
  ASSERT_EQ(::kill(postmaster, SIGKILL), 0);
  load.killed = true;

  // The supervisor notices within a second and starts the server again (crash recovery first).
  runEventsFor([&] { return load.recovered; }, 60000);
  ASSERT_TRUE(load.recovered) << "no write succeeded after the restart";
  const qsizetype beforeMore = load.acknowledged.size();
  runEventsFor([&] { return load.acknowledged.size() >= beforeMore + 100; }, 30000);
  load.stop();
  runEventsFor([&] { return load.idle(); }, 30000);

  EXPECT_EQ(load.failedAfterRecovery, 0);
  QStringList quoted;
  for (const QString &id : load.acknowledged) quoted.append("'" + id + "'");
  const auto found = backend->sql(
      QStringLiteral("select count(*) from tipos_ingresso where id in (%1)").arg(quoted.join(',')));
  ASSERT_TRUE(found.has_value()) << found.error().toStdString();
  EXPECT_EQ(found->toLongLong(), load.acknowledged.size());

  // The gateway itself dies: serve starts it again on the same socket.
  QFile servePid(dir.path() + QStringLiteral("/backend.pid"));
  ASSERT_TRUE(servePid.open(QIODevice::ReadOnly));
  QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(servePid.readAll().trimmed()));
  ASSERT_TRUE(children.open(QIODevice::ReadOnly));
  const pid_t gateway = pid_t(children.readAll().trimmed().split(' ').first().toLongLong());
  ASSERT_GT(gateway, 0);
  ASSERT_EQ(::kill(gateway, SIGKILL), 0);
  QNetworkAccessManager manager;
  int health = 0;
  runEventsFor(
      [&] {
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(backend->url + "/health")));
        QEventLoop wait;
        QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        wait.exec();
        health = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return health == 200;
      },
      20000);
  EXPECT_EQ(health, 200) << "the gateway was not started again";

  EXPECT_TRUE(runScript({QStringLiteral("stop"), dir.path()}));
}

}  // namespace
}  // namespace velatto::testing
