/*
 * In-memory doubles for the updater's ports. FakeSite serves registered addresses and reports
 * download progress, and publish() writes a matching manifest and package into it.
 * RecordingInstaller keeps the bytes it was handed and can be told to fail.
 */
#pragma once

#include "app/updates/package_fetcher.h"
#include "app/updates/package_installer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

// An update site in memory: answers the registered addresses at once, in chunks, with or
// without announcing the length.
class FakeSite final : public velatto::updates::Fetcher {
 public:
  QMap<QString, QByteArray> bodies;
  QSet<QString> failing;
  bool announceLength = true;
  qsizetype chunkSize = 1000;
  QStringList requests;

  // Every address is recorded, failing ones included. The whole body is reported before it is
  // returned, as one started call (with the length or none) and then one chunk per chunkSize
  // slice. For example, 4000 bytes give four chunks of 1000, and 5008 bytes give five chunks of
  // 1000 and one of 8.
  QCoro::Task<velatto::updates::FetchResult> fetch(
      QUrl url, velatto::updates::FetchOptions, velatto::updates::FetchProgress progress) override {
    const QString address = url.toString();
    requests << address;
    if (failing.contains(address) || !bodies.contains(address))
      co_return std::unexpected(QStringLiteral("sem resposta de ") + address);
    const QByteArray body = bodies.value(address);
    if (progress.started)
      progress.started(announceLength ? std::optional<qint64>(body.size()) : std::nullopt);
    for (qsizetype at = 0; at < body.size(); at += chunkSize) {
      if (progress.chunk) progress.chunk(std::min(chunkSize, body.size() - at));
    }
    co_return velatto::updates::Fetched{body};
  }

  // The manifest names the package by a relative path, which resolves beside kManifest to
  // kPackage. Publishing again overwrites both bodies, so a test can swap a bad package for a good
  // one. minima is written only when it is given.
  void publish(const QString &version, const QByteArray &package, const QString &signature,
               const QJsonValue &minima = QJsonValue::Undefined) {
    QJsonObject manifest{
        {QStringLiteral("version"), version},
        {QStringLiteral("notes"), QStringLiteral("Correções")},
        {QStringLiteral("pub_date"), QStringLiteral("2026-12-01T12:00:00Z")},
        {QStringLiteral("platforms"),
         QJsonObject{{QStringLiteral("linux-x86_64"),
                      QJsonObject{{QStringLiteral("url"), QStringLiteral("pacotes/velatto.deb")},
                                  {QStringLiteral("signature"), signature}}}}}};
    if (!minima.isUndefined()) manifest.insert(QStringLiteral("minima"), minima);
    bodies.insert(kManifest, QJsonDocument(manifest).toJson());
    bodies.insert(kPackage, package);
  }

  static inline const QString kManifest = QStringLiteral("https://atualiza.test/latest.json");
  static inline const QString kPackage =
      QStringLiteral("https://atualiza.test/pacotes/velatto.deb");
};

// Records what it was asked to install; fails when told to.
class RecordingInstaller final : public velatto::updates::PackageInstaller {
 public:
  QList<QByteArray> installed;
  bool fail = false;

  // Reads the file when it is called, so installed records what was on disk at that moment. The
  // bytes are recorded even when fail makes the call return an error.
  QCoro::Task<std::expected<void, QString>> install(QString packagePath) override {
    QFile file(packagePath);
    installed << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    if (fail) co_return std::unexpected(QStringLiteral("o instalador terminou com o código 1"));
    co_return std::expected<void, QString>{};
  }
};
