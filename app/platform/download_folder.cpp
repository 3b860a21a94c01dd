/*
 * Picks unused file names and saves downloads into a Velatto subfolder of the downloads folder.
 * save finds the destination through downloadDestination, which creates the folder and calls
 * freeFileName, then writes the file atomically and reports the path to the optional callback.
 */
#include "app/platform/download_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace velatto::platform {

QString freeFileName(const QString &folder, const QString &fileName) {
  const QDir dir(folder);
  if (!QFileInfo::exists(dir.filePath(fileName))) return fileName;
  // The extension starts at the last dot, unless that dot opens the name (".config").
  const auto dot = fileName.lastIndexOf(u'.');
  // For example, "voucher.pdf" gives stem "voucher" and extension ".pdf", so the next name is
  // "voucher (1).pdf"; "a.tar.gz" becomes "a.tar (1).gz", and ".config" becomes ".config (1)".
  const bool hasExtension = dot > 0;
  const QString stem = hasExtension ? fileName.left(dot) : fileName;
  const QString extension = hasExtension ? fileName.mid(dot) : QString();
  // Counts up until a name is free, with no upper bound.
  for (int n = 1;; ++n) {
    const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
    if (!QFileInfo::exists(dir.filePath(candidate))) return candidate;
  }
}

std::optional<QString> downloadDestination(const QString &fileName,
                                           const QString &downloadsFolder) {
  if (fileName.isEmpty() || downloadsFolder.isEmpty()) return std::nullopt;
  const QString target = QDir(downloadsFolder).filePath(QStringLiteral("Velatto"));
  if (!QDir().mkpath(target)) return std::nullopt;
  return QDir(target).filePath(freeFileName(target, fileName));
}

DownloadFolder::DownloadFolder(QString downloadsFolder, std::function<void(const QString &)> opened)
    : folder_(std::move(downloadsFolder)), opened_(std::move(opened)) {}

std::expected<QString, QString> DownloadFolder::save(const QString &fileName,
                                                     const QByteArray &bytes) {
  // An empty folder is told apart from a folder that cannot be made, so each case gets its own
  // message.
  if (folder_.isEmpty()) return std::unexpected(QStringLiteral("Pasta de downloads desconhecida"));
  const auto destination = downloadDestination(fileName, folder_);
  if (!destination) {
    return std::unexpected(QStringLiteral("Não foi possível criar a pasta %1")
                               .arg(QDir(folder_).filePath(QStringLiteral("Velatto"))));
  }
  // Written whole or not at all: a half-written voucher never lands under the name.
  QSaveFile file(*destination);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return std::unexpected(
        QStringLiteral("Não foi possível salvar %1: %2").arg(*destination, file.errorString()));
  // The callback hears only of files that were committed.
  if (opened_) opened_(*destination);
  return *destination;
}

}  // namespace velatto::platform
