/*
 * Key-value stores for string items. MemoryStorage keeps them in a hash, while FileStorage mirrors
 * a JSON object file, loading it once on construction and rewriting it whole after each change
 * that alters the object.
 */
#include "app/platform/key_value_storage.h"

#include "velatto_build_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace velatto::platform {

std::optional<QString> MemoryStorage::getItem(const QString &key) const {
  const auto it = items_.constFind(key);
  if (it == items_.constEnd()) return std::nullopt;
  return *it;
}

void MemoryStorage::setItem(const QString &key, const QString &value) {
  items_.insert(key, value);
}

void MemoryStorage::removeItem(const QString &key) {
  items_.remove(key);
}

FileStorage::FileStorage(QString filePath) : filePath_(std::move(filePath)) {
  load();
}

QString FileStorage::defaultPath() {
  const auto base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return base + QStringLiteral("/") + QString::fromUtf8(build::kIdentifier) +
         QStringLiteral("/local-storage.json");
}

void FileStorage::load() {
  QFile file(filePath_);
  // A missing or unreadable file, or one that does not hold a JSON object, leaves the store empty.
  if (!file.open(QIODevice::ReadOnly)) return;
  const auto document = QJsonDocument::fromJson(file.readAll());
  if (document.isObject()) items_ = document.object();
}

void FileStorage::persist() const {
  const QFileInfo info(filePath_);
  // When the folder cannot be made or the file cannot be opened, nothing is written and the change
  // stays only in memory.
  if (!QDir().mkpath(info.absolutePath())) return;
  QSaveFile file(filePath_);
  if (!file.open(QIODevice::WriteOnly)) return;
  // The file is readable and writable by its owner only.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(QJsonDocument(items_).toJson(QJsonDocument::Compact));
  file.commit();
}

std::optional<QString> FileStorage::getItem(const QString &key) const {
  const auto value = items_.value(key);
  // A missing key, or a value that is not a string, answers nothing.
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

void FileStorage::setItem(const QString &key, const QString &value) {
  // Same value, same file: no rewrite.
  if (items_.value(key) == QJsonValue(value)) return;
  items_.insert(key, value);
  persist();
}

void FileStorage::removeItem(const QString &key) {
  if (!items_.contains(key)) return;
  items_.remove(key);
  persist();
}

}  // namespace velatto::platform
