#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <expected>
#include <optional>

namespace velatto::updates {

// One platform's package in the manifest: where it is and its detached minisign signature (the
// base64 text of the whole .minisig file).
struct PackageEntry {
  QString url;
  QString signature;
};

// The update site's "/latest.json": the offered version, its notes and date, one package per
// platform, and the program's own `minima`, the lowest version that may still sell.
struct UpdateManifest {
  QString version;
  QString notes;
  QString pubDate;
  QMap<QString, PackageEntry> platforms;
  QJsonObject raw;

  static std::expected<UpdateManifest, QString> parse(const QByteArray &json);

  // The package of this platform ("linux-x86_64", "linux-aarch64", ...), when listed.
  [[nodiscard]] std::optional<PackageEntry> packageFor(const QString &target) const;
};

// The manifest key of the running platform.
QString currentTarget();

// Mandatory: the manifest's `minima` is text and the running version is lower than it.
bool isMandatory(const QJsonObject &rawManifest, const QString &runningVersion);

}  // namespace velatto::updates
