/*
 * Stores a JSON value wrapped with its version and its save and expiry times, as compact text. On
 * read it returns the value only when the text parses, the version matches and the entry has not
 * expired.
 */
#include "app/sales/draft/expiring_entry.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velatto::sales::expiring_entry {

void write(platform::KeyValueStorage &storage, const QString &key, const QJsonValue &data,
           qint64 nowMs, qint64 lifetimeMs, int version) {
  const QJsonObject entry{
      {"version", version}, {"savedAt", nowMs}, {"expiresAt", nowMs + lifetimeMs}, {"data", data}};
  storage.setItem(key, QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
}

std::optional<QJsonValue> read(platform::KeyValueStorage &storage, const QString &key, qint64 nowMs,
                               int version) {
  const auto text = storage.getItem(key);
  if (!text) return std::nullopt;
  QJsonParseError error;
  const auto document = QJsonDocument::fromJson(text->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const auto entry = document.object();
  const auto storedVersion = entry.value("version");
  // A version mismatch returns nothing but leaves the entry stored.
  if (!storedVersion.isDouble() || storedVersion.toDouble() != version) return std::nullopt;
  const auto expiresAt = entry.value("expiresAt");
  // An entry whose expiresAt equals now already counts as expired; expired or expiry-less entries
  // are deleted, while unparseable ones are kept.
  if (!expiresAt.isDouble() || expiresAt.toDouble() <= static_cast<double>(nowMs)) {
    storage.removeItem(key);
    return std::nullopt;
  }
  const auto data = entry.value("data");
  // An entry with no data field reads as absent.
  if (data.isUndefined()) return std::nullopt;
  return data;
}

}  // namespace velatto::sales::expiring_entry
