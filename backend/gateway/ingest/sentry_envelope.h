#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <expected>

namespace velatto::backend {

// The error-reporting service's envelope: a header line, then items, each a header line and a
// payload (of the header's `length` when given, else up to the end of the line).
struct SentryEnvelope {
  QJsonObject header;
  QList<QJsonObject> events;  // payloads of the items of type "event", event_id filled in

  static std::expected<SentryEnvelope, QString> parse(const QByteArray &data);
};

}  // namespace velatto::backend
