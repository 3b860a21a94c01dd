/*
 * Reads and writes the private JSON files. A read returns an empty object on any failure, and a
 * write goes through QSaveFile, so the old file is replaced only when commit succeeds.
 */
#include "app/platform/private_json_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace velatto::platform {

QJsonObject readPrivateJson(const QString &filePath) {
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const auto document = QJsonDocument::fromJson(file.readAll());
  // Malformed text or a top-level array also gives an empty object.
  return document.isObject() ? document.object() : QJsonObject();
}

bool writePrivateJson(const QString &filePath, const QJsonObject &document) {
  if (!QDir().mkpath(QFileInfo(filePath).absolutePath())) return false;
  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(QJsonDocument(document).toJson(QJsonDocument::Compact)) < 0) return false;
  return file.commit();  // syncs to disk before the rename
}

}  // namespace velatto::platform
