/*
 * Parses the update manifest JSON and answers questions about it. parse requires an object with a
 * non-empty string version, strips a leading 'v', and keeps the raw object for later lookups. It
 * keeps each platform entry that has string url and signature fields. packageFor finds the entry
 * for a target name, currentTarget builds this machine's target name, and isMandatory compares the
 * running version with the manifest's minima.
 */
#include "app/updates/update_manifest.h"

#include "app/updates/version_order.h"

#include <QJsonDocument>
#include <QSysInfo>

namespace velatto::updates {

std::expected<UpdateManifest, QString> UpdateManifest::parse(const QByteArray &json) {
  QJsonParseError error;
  const auto document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    return std::unexpected(QStringLiteral("o manifesto de atualização não é um objeto JSON"));
  UpdateManifest manifest;
  // The raw object is kept because isMandatory reads minima from it later.
  manifest.raw = document.object();
  const QJsonValue version = manifest.raw.value(QLatin1String("version"));
  if (!version.isString() || version.toString().isEmpty())
    return std::unexpected(QStringLiteral("o manifesto de atualização não tem versão"));
  manifest.version = version.toString();
  // Only one leading 'v' is removed: "v1.4.0" becomes "1.4.0".
  if (manifest.version.startsWith(u'v')) manifest.version.remove(0, 1);
  // notes and pub_date are optional; a missing or non-string value becomes an empty string.
  manifest.notes = manifest.raw.value(QLatin1String("notes")).toString();
  manifest.pubDate = manifest.raw.value(QLatin1String("pub_date")).toString();
  const QJsonObject platforms = manifest.raw.value(QLatin1String("platforms")).toObject();
  for (auto it = platforms.begin(); it != platforms.end(); ++it) {
    const QJsonObject entry = it.value().toObject();
    const QJsonValue url = entry.value(QLatin1String("url"));
    const QJsonValue signature = entry.value(QLatin1String("signature"));
    // An entry missing either string is skipped silently rather than failing the whole manifest.
    if (!url.isString() || !signature.isString()) continue;
    manifest.platforms.insert(it.key(), PackageEntry{url.toString(), signature.toString()});
  }
  return manifest;
}

std::optional<PackageEntry> UpdateManifest::packageFor(const QString &target) const {
  const auto found = platforms.constFind(target);
  if (found == platforms.constEnd()) return std::nullopt;
  return *found;
}

QString currentTarget() {
  QString arch = QSysInfo::currentCpuArchitecture();
  // QSysInfo's names are mapped to the ones used as platform keys: arm64 becomes aarch64 and i386
  // becomes i686, so an x86_64 machine gives "linux-x86_64".
  if (arch == QLatin1String("arm64")) arch = QStringLiteral("aarch64");
  if (arch == QLatin1String("i386")) arch = QStringLiteral("i686");
  return QStringLiteral("linux-") + arch;
}

bool isMandatory(const QJsonObject &rawManifest, const QString &runningVersion) {
  const QJsonValue minima = rawManifest.value(QLatin1String("minima"));
  // A missing or non-string minima never makes an update mandatory; otherwise the result is
  // whatever versionIsLower says about the running version against minima.
  return minima.isString() && versionIsLower(runningVersion, minima.toString());
}

}  // namespace velatto::updates
