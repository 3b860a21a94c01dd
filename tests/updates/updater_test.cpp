/*
 * Tests Updater step by step against the fake site and installer, with keys and signatures from
 * the real minisign tool, and also tests CommandInstaller's command building and exit handling.
 * check() gives an error, an empty result or an offer. downloadAndInstall() verifies the package
 * before installing and relaunching. The separate download, install and close calls work on
 * integer handles that stop working once closed.
 */
#include "app/updates/updater.h"
#include "app/updates/package_installer.h"
#include "minisign_fixture.h"
#include "update_fakes.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

using namespace velatto::updates;

namespace {

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(signer.ok()) << "the minisign tool is missing"; }

  // A fresh Updater is built for each key that is tried. It always claims to run 0.1.0, so
  // publishing 0.2.0 counts as newer.
  std::unique_ptr<Updater> makeUpdater(const QString &publicKey) {
    return std::make_unique<Updater>(Updater::Config{.endpoints = {FakeSite::kManifest},
                                                     .publicKey = publicKey,
                                                     .currentVersion = QStringLiteral("0.1.0"),
                                                     .target = QStringLiteral("linux-x86_64")},
                                     Updater::Ports{site, installer, [this] { ++relaunches; }});
  }

  // QCoro::waitFor blocks until the coroutine finishes, so each call runs to completion before the
  // next line.
  template <typename T>
  static T wait(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
  }

  MinisignFixture signer;
  FakeSite site;
  RecordingInstaller installer;
  int relaunches = 0;
  // The package is 8 header bytes plus 5000 filler bytes, 5008 in all.
  const QByteArray package = QByteArray("!<arch>\n") + QByteArray(5000, 'p');
};

}  // namespace

TEST_F(UpdaterTest, OffersOnlyANewerVersionWithItsPackageBesideTheManifest) {
  auto updater = makeUpdater(signer.publicKeyConfig());
  site.publish(QStringLiteral("0.1.0"), package, signer.sign(package));
  auto found = wait(updater->check({}));
  ASSERT_TRUE(found);
  // Publishing the running version still succeeds, but with an empty result and no offer.
  EXPECT_FALSE(*found);

  site.publish(QStringLiteral("0.2.0"), package, signer.sign(package));
  found = wait(updater->check({}));
  ASSERT_TRUE(found && *found);
  const UpdateOffer offer = **found;
  EXPECT_EQ(offer.version, QStringLiteral("0.2.0"));
  EXPECT_EQ(offer.currentVersion, QStringLiteral("0.1.0"));
  // The relative package path in the manifest resolves against the manifest address.
  EXPECT_EQ(offer.packageUrl.toString(), FakeSite::kPackage);
  const QJsonObject json = offer.toJson();
  // toJson maps notes to body and pub_date to date, and rawJson carries the whole manifest.
  EXPECT_EQ(json.value(QStringLiteral("body")).toString(), QStringLiteral("Correções"));
  EXPECT_EQ(json.value(QStringLiteral("date")).toString(), QStringLiteral("2026-12-01T12:00:00Z"));
  EXPECT_EQ(json.value(QStringLiteral("rawJson")).toObject().value(QStringLiteral("version")),
            QStringLiteral("0.2.0"));

  site.failing.insert(FakeSite::kManifest);
  // An unreachable manifest is an error, which is different from finding no offer.
  EXPECT_FALSE(wait(updater->check({})));
}

TEST_F(UpdaterTest, InstallsASignedPackageAndRelaunches) {
  auto updater = makeUpdater(signer.publicKeyConfig());
  site.publish(QStringLiteral("0.2.0"), package, signer.sign(package));
  const auto offer = wait(updater->check({}));
  ASSERT_TRUE(offer && *offer);

  QStringList events;
  const auto installed =
      wait(updater->downloadAndInstall((*offer)->rid, [&](const DownloadEvent &e) {
        events << e.toJson().value(QStringLiteral("event")).toString();
      }));
  ASSERT_TRUE(installed) << installed.error().toStdString();
  ASSERT_EQ(installer.installed.size(), 1);
  EXPECT_EQ(installer.installed.first(), package);
  EXPECT_EQ(relaunches, 1);
  EXPECT_EQ(events.first(), QStringLiteral("Started"));
  // Progress events follow the fake site's chunks: a ceiling of 5008 / 1000, which is 6.
  EXPECT_EQ(events.count(QStringLiteral("Progress")), (package.size() + 999) / 1000);
  EXPECT_EQ(events.last(), QStringLiteral("Finished"));
}

TEST_F(UpdaterTest, RefusesATamperedPackageOrAnotherKeyWithoutInstalling) {
  MinisignFixture stranger;
  QByteArray tampered = package;
  tampered[100] = 'X';
  const struct {
    const char *name;
    QString publicKey;
    QByteArray served;
    QString signature;
  } cases[] = {
      {"tampered package", signer.publicKeyConfig(), tampered, signer.sign(package)},
      {"signed with another key", signer.publicKeyConfig(), package, stranger.sign(package)},
      {"configured with another key", stranger.publicKeyConfig(), package, signer.sign(package)},
      {"no key configured", QString(), package, signer.sign(package)},
  };
  // Each case gets a new Updater and a fresh publication. check() still offers the update in every
  // case, so the refusal can only come during download and install.
  for (const auto &c : cases) {
    auto updater = makeUpdater(c.publicKey);
    site.publish(QStringLiteral("0.2.0"), c.served, c.signature);
    const auto offer = wait(updater->check({}));
    ASSERT_TRUE(offer && *offer) << c.name;
    EXPECT_FALSE(wait(updater->downloadAndInstall((*offer)->rid, {}))) << c.name;
  }
  // None of the four cases installed or relaunched anything.
  EXPECT_TRUE(installer.installed.isEmpty());
  EXPECT_EQ(relaunches, 0);
}

TEST_F(UpdaterTest, InstallNeedsDownloadedBytesAndClosedResourcesAreGone) {
  auto updater = makeUpdater(signer.publicKeyConfig());
  site.publish(QStringLiteral("0.2.0"), package, signer.sign(package));
  const auto offer = wait(updater->check({}));
  ASSERT_TRUE(offer && *offer);
  const int rid = (*offer)->rid;

  // Passing the offer's own handle as the bytes handle before any download gives this exact error.
  const auto early = wait(updater->install(rid, rid));
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), QStringLiteral("Update.install called before Update.download"));

  // The download result is a separate handle to the fetched bytes, and install takes it together
  // with the offer handle.
  const auto bytes = wait(updater->download(rid, {}));
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(wait(updater->install(rid, *bytes)));
  EXPECT_EQ(installer.installed.size(), 1);

  EXPECT_TRUE(updater->close(*bytes));
  EXPECT_TRUE(updater->close(rid));
  // Each handle closes once: a second close, or a download on a closed handle, fails.
  EXPECT_FALSE(updater->close(rid));
  EXPECT_FALSE(wait(updater->download(rid, {})));
}

TEST(CommandInstaller, PutsThePackageWhereTheCommandNamesItAndReportsTheExitCode) {
  // A {pacote} placeholder is replaced by the package path. A quoted part stays one argument even
  // with spaces. Without a placeholder, the path is appended as the last argument.
  EXPECT_EQ(
      CommandInstaller(CommandInstaller::kDefaultCommand).commandFor(QStringLiteral("/t/p.deb")),
      (QStringList{"pkexec", "/usr/bin/apt-get", "install", "-y", "/t/p.deb"}));
  EXPECT_EQ(CommandInstaller(QStringLiteral("\"/opt/meu instalador\" --pacote={pacote} -q"))
                .commandFor(QStringLiteral("/t/p.deb")),
            (QStringList{"/opt/meu instalador", "--pacote=/t/p.deb", "-q"}));
  EXPECT_EQ(CommandInstaller(QStringLiteral("instalar")).commandFor(QStringLiteral("/t/p.deb")),
            (QStringList{"instalar", "/t/p.deb"}));

  QTemporaryDir dir;
  const QString package = dir.filePath(QStringLiteral("p.deb"));
  const QString copy = dir.filePath(QStringLiteral("instalado.deb"));
  QFile source(package);
  ASSERT_TRUE(source.open(QIODevice::WriteOnly));
  source.write("pacote");
  source.close();
  // Copying with /bin/cp shows that the real path reaches the command and that exit code 0 counts
  // as success.
  CommandInstaller works(QStringLiteral("/bin/cp {pacote} \"%1\"").arg(copy));
  EXPECT_TRUE(QCoro::waitFor(works.install(package)));
  QFile written(copy);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("pacote"));

  // A non-zero exit, a program that does not exist and an empty command all make install fail.
  EXPECT_FALSE(QCoro::waitFor(CommandInstaller(QStringLiteral("/bin/false")).install({})));
  EXPECT_FALSE(QCoro::waitFor(CommandInstaller(QStringLiteral("/nao/existe")).install({})));
  EXPECT_FALSE(QCoro::waitFor(CommandInstaller(QString()).install({})));
}
