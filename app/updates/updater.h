#pragma once

#include "app/updates/package_fetcher.h"
#include "app/updates/package_installer.h"
#include "app/updates/update_manifest.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <variant>

namespace velatto::updates {

// An offered update, as the updater hands it out under a resource id.
struct UpdateOffer {
  int rid = 0;
  QString currentVersion;
  QString version;
  QString date;
  QString body;
  QJsonObject rawJson;
  QUrl packageUrl;
  QString signature;

  // {rid, currentVersion, version, date, body, rawJson}
  [[nodiscard]] QJsonObject toJson() const;
};

// A download's progress: Started (with the length when known), Progress (a chunk), Finished.
struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<qint64> contentLength;
  qint64 chunkLength = 0;

  // {event: "Started", data: {contentLength}} and the like.
  [[nodiscard]] QJsonObject toJson() const;
};
using DownloadEvents = std::function<void(const DownloadEvent &)>;

struct CheckOptions {
  std::chrono::milliseconds timeout{0};
  QList<std::pair<QByteArray, QByteArray>> headers = {};
};

// The host's updater: reads the manifest from the update site, downloads the package of this
// platform, checks its minisign signature against the configured public key, runs the installer
// and asks for the program to be relaunched. Offers and downloaded packages are resources the
// caller closes when done.
class Updater : public QObject {
  Q_OBJECT

 public:
  struct Config {
    QStringList endpoints;
    QString publicKey;
    QString currentVersion;
    QString target = currentTarget();
  };
  struct Ports {
    Fetcher &fetcher;
    PackageInstaller &installer;
    // Ends the program and starts the installed one; called once an installation succeeded.
    std::function<void()> relaunch;
  };

  static inline const QString kInstallBeforeDownload =
      QStringLiteral("Update.install called before Update.download");

  Updater(Config config, Ports ports, QObject *parent = nullptr);

  // An offer when the site has a newer version than the running one, nothing when it has not.
  QCoro::Task<std::expected<std::optional<UpdateOffer>, QString>> check(CheckOptions options);
  // Downloads the offer's package; answers the resource id of the bytes.
  QCoro::Task<std::expected<int, QString>> download(int rid, DownloadEvents events);
  // Verifies the downloaded bytes against the offer's signature and installs them.
  QCoro::Task<std::expected<void, QString>> install(int updateRid, int bytesRid);
  QCoro::Task<std::expected<void, QString>> downloadAndInstall(int rid, DownloadEvents events);
  // Drops a resource; false when there was none under that id.
  bool close(int rid);

  [[nodiscard]] std::optional<UpdateOffer> offer(int rid) const;
  [[nodiscard]] const Config &config() const { return config_; }

 private:
  QCoro::Task<FetchResult> fetchPackage(UpdateOffer offer, DownloadEvents events);
  QCoro::Task<std::expected<void, QString>> installBytes(UpdateOffer offer, QByteArray bytes);
  int keep(std::variant<UpdateOffer, QByteArray> resource);

  Config config_;
  Ports ports_;
  int nextRid_ = 1;
  QHash<int, std::variant<UpdateOffer, QByteArray>> resources_;
};

}  // namespace velatto::updates
