/*
 * Chooses where a download is saved: a Velatto subfolder of the downloads folder, under a name
 * that does not collide with an existing file there.
 */
#include "host/download_naming.h"

#include <QDir>
#include <QFileInfo>

namespace velatto::host {

QString freeFileName(const QString &folder, const QString &fileName) {
  const QDir dir(folder);
  if (!QFileInfo::exists(dir.filePath(fileName))) return fileName;
  // The extension starts at the last dot, unless that dot opens the name (".config").
  const auto dot = fileName.lastIndexOf(u'.');
  // Example: "nota.tar.gz" splits into stem "nota.tar" and extension ".gz", so a clash gives
  // "nota.tar (1).gz"; ".config" has its dot at 0 and becomes ".config (1)".
  const bool hasExtension = dot > 0;
  const QString stem = hasExtension ? fileName.left(dot) : fileName;
  const QString extension = hasExtension ? fileName.mid(dot) : QString();
  for (int n = 1;; ++n) {
    const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
    if (!QFileInfo::exists(dir.filePath(candidate))) return candidate;
  }
}

std::optional<QString> downloadDestination(const QString &fileName,
                                           const QString &downloadsFolder) {
  if (fileName.isEmpty() || downloadsFolder.isEmpty()) return std::nullopt;
  const QString target = QDir(downloadsFolder).filePath(QStringLiteral("Velatto"));
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(target)) return std::nullopt;
  return QDir(target).filePath(freeFileName(target, fileName));
}

}  // namespace velatto::host
