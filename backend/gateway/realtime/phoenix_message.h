#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace velatto::backend {

// A Phoenix channels message as the hosted realtime service exchanges it. Version 1.0.0 sends
// JSON objects; 2.0.0 sends JSON arrays [join_ref, ref, topic, event, payload] and, from the
// client, broadcasts as binary frames.
struct PhoenixMessage {
  enum class Version { V1, V2 };

  QJsonValue joinRef;
  QJsonValue ref;
  QString topic;
  QString event;
  QJsonObject payload;

  static std::optional<PhoenixMessage> decodeText(const QString &text, Version version);
  static std::optional<PhoenixMessage> decodeBinary(const QByteArray &frame);
  [[nodiscard]] QString encode(Version version) const;
};

}  // namespace velatto::backend
