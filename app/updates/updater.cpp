/*
 * Finds a newer release by reading each configured update endpoint in turn, then downloads,
 * verifies and installs its package. Offers and downloaded bytes live in one table under
 * increasing resource ids, so the steps can be run separately (check, download, install) or with
 * download and install joined. Install only accepts ids that check and download handed out. Each
 * coroutine that awaits holds a QPointer to the updater and stops once the updater is gone, before
 * it touches any member.
 */
#include "app/updates/updater.h"

#include "app/updates/minisign.h"
#include "app/updates/version_order.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

namespace velatto::updates {

QJsonObject UpdateOffer::toJson() const {
  return QJsonObject{
      {QStringLiteral("rid"), rid},         {QStringLiteral("currentVersion"), currentVersion},
      {QStringLiteral("version"), version}, {QStringLiteral("date"), date},
      {QStringLiteral("body"), body},       {QStringLiteral("rawJson"), rawJson}};
}

QJsonObject DownloadEvent::toJson() const {
  switch (kind) {
    case Kind::Started:
      return QJsonObject{
          {QStringLiteral("event"), QStringLiteral("Started")},
          {QStringLiteral("data"),
           QJsonObject{{QStringLiteral("contentLength"),
                        contentLength ? QJsonValue(double(*contentLength)) : QJsonValue()}}}};
    case Kind::Progress:
      return QJsonObject{{QStringLiteral("event"), QStringLiteral("Progress")},
                         {QStringLiteral("data"),
                          QJsonObject{{QStringLiteral("chunkLength"), double(chunkLength)}}}};
    case Kind::Finished:
      return QJsonObject{{QStringLiteral("event"), QStringLiteral("Finished")}};
  }
  return {};
}

Updater::Updater(Config config, Ports ports, QObject *parent)
    : QObject(parent), config_(std::move(config)), ports_(std::move(ports)) {}

// Ids start at 1 and only grow, so a closed id is never handed out again. The table holds both
// kinds of resource, and each caller checks which kind an id names.
int Updater::keep(std::variant<UpdateOffer, QByteArray> resource) {
  const int rid = nextRid_++;
  // The stored offer carries its own id, so a later offer(rid) returns it with the rid filled in.
  if (auto *offer = std::get_if<UpdateOffer>(&resource)) offer->rid = rid;
  resources_.insert(rid, std::move(resource));
  return rid;
}

// Returns a copy. It answers nothing both for an unknown id and for an id that names downloaded
// bytes.
std::optional<UpdateOffer> Updater::offer(int rid) const {
  const auto found = resources_.constFind(rid);
  if (found == resources_.constEnd()) return std::nullopt;
  if (const auto *offer = std::get_if<UpdateOffer>(&*found)) return *offer;
  return std::nullopt;
}

bool Updater::close(int rid) {
  return resources_.remove(rid) > 0;
}

QCoro::Task<std::expected<std::optional<UpdateOffer>, QString>> Updater::check(
    CheckOptions options) {
  // After a co_await the updater may have been destroyed. This guard is tested before any member
  // is used again.
  QPointer<Updater> self(this);
  if (config_.endpoints.isEmpty())
    co_return std::unexpected(QStringLiteral("nenhum endereço de atualização configurado"));
  QString lastError;
  // The first endpoint that answers a readable manifest decides.
  const QStringList endpoints = config_.endpoints;
  for (const QString &endpoint : endpoints) {
    const QUrl address(endpoint);
    // Named, not temporaries: GCC 12 destroys a temporary inside a co_await expression twice.
    const FetchOptions fetchOptions{
        .timeout = options.timeout, .headers = options.headers, .maxBytes = 1 << 20};
    const FetchProgress noProgress;
    const auto body = co_await ports_.fetcher.fetch(address, fetchOptions, noProgress);
    if (!self) co_return std::unexpected(QStringLiteral("atualizador encerrado"));
    // A fetch failure or an unreadable manifest only moves on to the next endpoint. The last such
    // message becomes the answer if every endpoint fails.
    if (!body) {
      lastError = body.error();
      continue;
    }
    auto manifest = UpdateManifest::parse(body->bytes);
    if (!manifest) {
      lastError = manifest.error();
      continue;
    }
    // A readable manifest ends the search even when its version is not newer. For example, running
    // "1.4.0" against a manifest that offers "1.4.0" or "1.3.9" answers "up to date" without
    // asking the remaining endpoints.
    if (!versionIsLower(config_.currentVersion, manifest->version))
      co_return std::optional<UpdateOffer>();
    const auto package = manifest->packageFor(config_.target);
    // A newer manifest that lacks this platform is an error and also stops the search.
    if (!package) {
      co_return std::unexpected(
          QStringLiteral("o manifesto não tem pacote para %1").arg(config_.target));
    }
    UpdateOffer offer;
    offer.currentVersion = config_.currentVersion;
    offer.version = manifest->version;
    offer.date = manifest->pubDate;
    offer.body = manifest->notes;
    offer.rawJson = manifest->raw;
    // A relative package address is taken from the manifest's own.
    offer.packageUrl = address.resolved(QUrl(package->url));
    offer.signature = package->signature;
    const int rid = keep(offer);
    // keep stamps only the stored copy, so the returned local copy is given the same id here.
    offer.rid = rid;
    co_return std::optional<UpdateOffer>(offer);
  }
  co_return std::unexpected(lastError);
}

// Turns the fetcher's progress callbacks into DownloadEvents. Each callback tests `events`, so an
// empty callback is allowed. Finished is sent only when the fetch succeeded.
QCoro::Task<FetchResult> Updater::fetchPackage(UpdateOffer offer, DownloadEvents events) {
  FetchProgress progress;
  progress.started = [events](std::optional<qint64> length) {
    if (events) events(DownloadEvent{DownloadEvent::Kind::Started, length, 0});
  };
  progress.chunk = [events](qint64 chunk) {
    if (events) events(DownloadEvent{DownloadEvent::Kind::Progress, std::nullopt, chunk});
  };
  const FetchOptions options;
  auto bytes = co_await ports_.fetcher.fetch(offer.packageUrl, options, progress);
  if (bytes && events) events(DownloadEvent{DownloadEvent::Kind::Finished, std::nullopt, 0});
  co_return bytes;
}

// The offer is copied before the await, so closing its id mid-download does not affect the
// download. The bytes become a new resource whose id is the answer.
QCoro::Task<std::expected<int, QString>> Updater::download(int rid, DownloadEvents events) {
  QPointer<Updater> self(this);
  const auto found = offer(rid);
  if (!found) co_return std::unexpected(QStringLiteral("atualização desconhecida"));
  auto bytes = co_await fetchPackage(*found, std::move(events));
  if (!self) co_return std::unexpected(QStringLiteral("atualizador encerrado"));
  if (!bytes) co_return std::unexpected(bytes.error());
  co_return keep(std::move(bytes->bytes));
}

// A bytes id that is unknown, or that names an offer, fails with kInstallBeforeDownload. Neither
// resource is removed after the install.
QCoro::Task<std::expected<void, QString>> Updater::install(int updateRid, int bytesRid) {
  const auto found = offer(updateRid);
  if (!found) co_return std::unexpected(QStringLiteral("atualização desconhecida"));
  const auto bytes = resources_.constFind(bytesRid);
  if (bytes == resources_.constEnd() || !std::holds_alternative<QByteArray>(*bytes))
    co_return std::unexpected(kInstallBeforeDownload);
  const QByteArray downloaded = std::get<QByteArray>(*bytes);
  co_return co_await installBytes(*found, downloaded);
}

// Same path as download followed by install, except that the bytes are never stored as a resource.
QCoro::Task<std::expected<void, QString>> Updater::downloadAndInstall(int rid,
                                                                      DownloadEvents events) {
  QPointer<Updater> self(this);
  const auto found = offer(rid);
  if (!found) co_return std::unexpected(QStringLiteral("atualização desconhecida"));
  auto bytes = co_await fetchPackage(*found, std::move(events));
  if (!self) co_return std::unexpected(QStringLiteral("atualizador encerrado"));
  if (!bytes) co_return std::unexpected(bytes.error());
  co_return co_await installBytes(*found, std::move(bytes->bytes));
}

// The public key is parsed and the signature checked before anything is written. Any failure
// returns before the installer runs.
QCoro::Task<std::expected<void, QString>> Updater::installBytes(UpdateOffer offer,
                                                                QByteArray bytes) {
  QPointer<Updater> self(this);
  const auto key = MinisignKey::fromConfig(config_.publicKey);
  if (!key) co_return std::unexpected(key.error());
  if (auto verified = verifyMinisign(*key, offer.signature, bytes); !verified)
    co_return std::unexpected(verified.error());

  // Only the verified bytes reach the installer, from a folder no one else may write to.
  QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velatto-atualizacao-XXXXXX"));
  if (!folder.isValid()) co_return std::unexpected(folder.errorString());
  const QString path = folder.filePath(QStringLiteral("velatto-atualizacao.deb"));
  QFile file(path);
  // A short write counts as a failure, just as a failed open or flush does. The file is closed
  // before the installer is handed the path.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
    co_return std::unexpected(QStringLiteral("não foi possível gravar o pacote: ") +
                              file.errorString());
  file.close();
  const auto installed = co_await ports_.installer.install(path);
  // A failed installation returns its error, and relaunch is not called.
  if (!installed) co_return installed;
  // Relaunch only when the updater still exists and a relaunch callback was supplied. The
  // temporary folder is removed when `folder` goes out of scope, after the installer's await.
  if (self && ports_.relaunch) ports_.relaunch();
  co_return std::expected<void, QString>{};
}

}  // namespace velatto::updates
