/*
 * Helpers for request and reply messages: body encoding, case-insensitive header lookup and
 * replacement, and the write-method test.
 */
#include "app/backend/http_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velatto::backend {

QByteArray compactJson(const QJsonValue &value) {
  if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
  if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
  // A scalar: written inside an array, then unwrapped.
  const auto wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  // QJsonDocument holds only objects and arrays, so a scalar is encoded as "[x]" and the brackets
  // are cut off: the string abc becomes "abc" with its quotes.
  return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<QByteArray> findHeader(const HttpHeaders &headers, const QByteArray &name) {
  for (const auto &[key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return std::nullopt;
}

void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value) {
  headers.removeIf(
      [&](const auto &entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
  // The header ends up last in the list, under the spelling passed in here.
  headers.append({name, value});
}

bool HttpRequest::isWrite() const {
  // The comparison is case-sensitive, so only upper-case method names count as writes.
  return method == "POST" || method == "PATCH" || method == "PUT" || method == "DELETE";
}

}  // namespace velatto::backend
