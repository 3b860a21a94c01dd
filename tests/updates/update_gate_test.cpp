/*
 * Tests UpdateGate, which drives an Updater on a schedule kept by a ManualClock. Nothing in the
 * tests waits on an event loop: each check, download and install finishes inside start(),
 * clock.advance() or installNow(). The tests cover what the gate decides and shows. An update
 * found at start is installed at once, and one found later only updates the header button. A
 * minima above the running version makes a failure block with a mandatory notice until an install
 * succeeds. A check that fails changes nothing. Snapshots collected from changed() let tests see
 * every intermediate state, not just the last one.
 */
#include "app/updates/update_gate.h"
#include "manual_clock.h"
#include "minisign_fixture.h"
#include "update_fakes.h"

#include <gtest/gtest.h>

using namespace velatto::updates;
using velatto::platform::ManualClock;
using namespace std::chrono_literals;

namespace {

// The gate over a fake site and installer, on a manual clock; the running version is 1.4.2.
class UpdateGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(signer.ok()) << "the minisign tool is missing";
    // Every emission of changed appends a snapshot, so a test can read the history of progress and
    // states.
    QObject::connect(&gate, &UpdateGate::changed, [this] { snapshots << gate.snapshot(); });
  }

  void publish(const QString &version, QJsonValue minima = QJsonValue::Undefined,
               const QByteArray &served = {}) {
    // The signature always covers the good package, so passing other served bytes makes the
    // download fail verification.
    site.publish(version, served.isEmpty() ? package : served, signer.sign(package), minima);
  }

  [[nodiscard]] QJsonObject notice() const {
    return gate.snapshot().value(QStringLiteral("notice")).toObject();
  }

  MinisignFixture signer;
  FakeSite site;
  RecordingInstaller installer;
  ManualClock clock;
  int relaunches = 0;
  QStringList reports;
  const QByteArray package = QByteArray(4000, 'p');
  Updater updater{Updater::Config{.endpoints = {FakeSite::kManifest},
                                  .publicKey = signer.publicKeyConfig(),
                                  .currentVersion = QStringLiteral("1.4.2"),
                                  .target = QStringLiteral("linux-x86_64")},
                  Updater::Ports{site, installer, [this] { ++relaunches; }}};
  // Failure messages are collected here, so tests can count how many failures the gate reported.
  UpdateGate gate{UpdateGate::Ports{
      .updater = updater, .clock = clock, .reportFailure = [this](const QString &message) {
        reports << message;
      }}};
  QList<QJsonObject> snapshots;
};

}  // namespace

TEST_F(UpdateGateTest, AnUpdateFoundAtStartInstallsAtOnce) {
  // The minima 1.4.0 is below the running 1.4.2, so this update is not mandatory. It is still
  // installed at once because it was found at start.
  publish(QStringLiteral("1.5.0"), QStringLiteral("1.4.0"));
  gate.start();
  ASSERT_EQ(installer.installed.size(), 1);
  EXPECT_EQ(relaunches, 1);
  EXPECT_EQ(gate.state(), UpdateGate::InstallState::Installing);
  EXPECT_EQ(notice().value(QStringLiteral("heading")), QStringLiteral("Atualizando o Velatto"));
  EXPECT_EQ(notice().value(QStringLiteral("text")),
            QStringLiteral("Instalando a versão 1.5.0. O aplicativo reabre sozinho."));
  // The percentage climbed with the chunks, up to 100.
  QList<int> seen;
  for (const auto &s : snapshots)
    if (s.value(QStringLiteral("progress")).isDouble())
      seen << s.value(QStringLiteral("progress")).toInt();
  // A 4000-byte package arrives in four chunks of 1000, so progress goes 25, 50, 75 and then 100.
  EXPECT_EQ(seen, (QList<int>{25, 50, 75, 100}));
}

TEST_F(UpdateGateTest, AnUpdateFoundLaterIsOfferedInTheHeaderOnly) {
  gate.start();  // nothing published yet: the first check finds nothing
  EXPECT_EQ(site.requests.size(), 1);
  publish(QStringLiteral("1.5.0"), QStringLiteral("1.4.0"));
  // One millisecond short of 1,800,000 no second check has happened, and the last millisecond
  // triggers it. This pins the interval exactly.
  clock.advance(1'799'999ms);
  EXPECT_EQ(site.requests.size(), 1);
  clock.advance(1ms);
  EXPECT_EQ(site.requests.size(), 2);
  EXPECT_TRUE(installer.installed.isEmpty());
  const QJsonObject snapshot = gate.snapshot();
  EXPECT_EQ(snapshot.value(QStringLiteral("button")), QStringLiteral("Atualizar para 1.5.0"));
  // An update found after start gives only the header button: no notice and no install.
  EXPECT_TRUE(snapshot.value(QStringLiteral("notice")).isNull());
  EXPECT_EQ(snapshot.value(QStringLiteral("state")), QStringLiteral("ociosa"));

  // The button goes through the same install path, and the package is installed and relaunched.
  gate.installNow();  // the header button
  EXPECT_EQ(installer.installed.size(), 1);
  EXPECT_EQ(relaunches, 1);
}

TEST_F(UpdateGateTest, AFailedMandatoryInstallBlocksUntilOneSucceeds) {
  // Running 1.4.2 below minima 1.5.0; the first package is tampered with.
  QByteArray tampered = package;
  // The tampered byte makes the downloaded package fail the signature check, so the installer is
  // never reached.
  tampered[7] = 'x';
  publish(QStringLiteral("1.6.0"), QStringLiteral("1.5.0"), tampered);
  gate.start();
  EXPECT_TRUE(installer.installed.isEmpty());
  EXPECT_EQ(gate.state(), UpdateGate::InstallState::Failed);
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(notice().value(QStringLiteral("kind")), QStringLiteral("obrigatoria"));
  EXPECT_EQ(notice().value(QStringLiteral("heading")), QStringLiteral("Atualização obrigatória"));
  EXPECT_EQ(notice().value(QStringLiteral("text")),
            QStringLiteral("Esta versão não pode mais vender, e a instalação da versão 1.6.0 não "
                           "terminou. Confira a internet e tente de novo."));
  EXPECT_EQ(notice().value(QStringLiteral("download")), QStringLiteral("Baixar instalador"));
  EXPECT_EQ(notice().value(QStringLiteral("retry")), QStringLiteral("Tentar de novo"));

  // The next periodic check tries a mandatory update again; the site still serves the bad one.
  clock.advance(UpdateGate::kCheckInterval);
  EXPECT_EQ(reports.size(), 2);
  EXPECT_EQ(notice().value(QStringLiteral("kind")), QStringLiteral("obrigatoria"));

  // Publishing again serves the good package, so the retry succeeds and the notice stops being
  // mandatory.
  publish(QStringLiteral("1.6.0"), QStringLiteral("1.5.0"));
  gate.installNow();  // "Tentar de novo"
  EXPECT_EQ(installer.installed.size(), 1);
  EXPECT_EQ(relaunches, 1);
  EXPECT_NE(notice().value(QStringLiteral("kind")), QStringLiteral("obrigatoria"));
}

TEST_F(UpdateGateTest, AFailedOptionalInstallShowsNoNoticeAndWithoutMinimaNothingBlocks) {
  // The installer receives the bytes but reports failure. That leaves the gate in Failed with an
  // optional update.
  installer.fail = true;
  publish(QStringLiteral("1.5.0"));  // no minima
  gate.start();
  ASSERT_EQ(installer.installed.size(), 1);
  EXPECT_EQ(gate.state(), UpdateGate::InstallState::Failed);
  EXPECT_FALSE(gate.mandatory());
  EXPECT_TRUE(gate.snapshot().value(QStringLiteral("notice")).isNull());
  EXPECT_EQ(gate.snapshot().value(QStringLiteral("button")),
            QStringLiteral("Atualizar para 1.5.0"));
  // A later check of an optional update does not install by itself.
  clock.advance(UpdateGate::kCheckInterval);
  EXPECT_EQ(installer.installed.size(), 1);
}

TEST_F(UpdateGateTest, ADownloadWithoutAKnownLengthKeepsTheBarIndeterminate) {
  site.announceLength = false;
  installer.fail = true;  // stop after the download so the last state can be read
  publish(QStringLiteral("1.5.0"));
  gate.start();
  bool sawInstalling = false;
  for (const auto &s : snapshots) {
    if (s.value(QStringLiteral("state")) != QStringLiteral("instalando")) continue;
    sawInstalling = true;
    EXPECT_TRUE(s.value(QStringLiteral("progress")).isNull());
    EXPECT_TRUE(
        s.value(QStringLiteral("notice")).toObject().value(QStringLiteral("progress")).isNull());
  }
  // This guards against the loop passing without ever seeing an installing snapshot.
  EXPECT_TRUE(sawInstalling);
}

TEST_F(UpdateGateTest, AFailedCheckChangesNothingAndChecksGoOnEveryThirtyMinutes) {
  site.failing.insert(FakeSite::kManifest);
  gate.start();
  // A failed check emits no change at all.
  EXPECT_TRUE(snapshots.isEmpty());
  EXPECT_TRUE(gate.snapshot().value(QStringLiteral("available")).isNull());
  clock.advance(UpdateGate::kCheckInterval * 3);
  // One check at start plus one per interval gives 4 requests.
  EXPECT_EQ(site.requests.size(), 4);
}
