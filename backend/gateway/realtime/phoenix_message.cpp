/*
 * Converts Phoenix channel messages between the wire and PhoenixMessage: text as a JSON object
 * (V1) or five-element array (V2), and client binary frames, which become a "broadcast" message
 * wrapping the user event and payload. encode writes the text shape of the connection's version.
 */
#include "gateway/realtime/phoenix_message.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velatto::backend {

namespace {

// The only binary frame kind accepted; any other decodes to nullopt.
constexpr quint8 kUserBroadcastPush = 3;
// Any other encoding byte makes the body travel as base64 text.
constexpr quint8 kJsonEncoding = 1;

}  // namespace

std::optional<PhoenixMessage> PhoenixMessage::decodeText(const QString &text, Version version) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) return std::nullopt;
  PhoenixMessage message;
  if (version == Version::V2) {
    const QJsonArray parts = document.array();
    // Refs may be any JSON value; a payload that is not an object becomes an empty object.
    if (!document.isArray() || parts.size() != 5 || !parts[2].isString() || !parts[3].isString()) {
      return std::nullopt;
    }
    message.joinRef = parts[0];
    message.ref = parts[1];
    message.topic = parts[2].toString();
    message.event = parts[3].toString();
    message.payload = parts[4].toObject();
  } else {
    const QJsonObject object = document.object();
    if (!document.isObject() || !object.value("topic").isString() ||
        !object.value("event").isString()) {
      return std::nullopt;
    }
    message.joinRef = object.value("join_ref");
    message.ref = object.value("ref");
    message.topic = object.value("topic").toString();
    message.event = object.value("event").toString();
    message.payload = object.value("payload").toObject();
  }
  return message;
}

std::optional<PhoenixMessage> PhoenixMessage::decodeBinary(const QByteArray &frame) {
  // Byte 0 is the kind, bytes 1 to 5 the lengths of join ref, ref, topic, event and metadata, byte
  // 6 the encoding; the fields follow in that order and the rest is the body.
  if (frame.size() < 7 || quint8(frame[0]) != kUserBroadcastPush) return std::nullopt;
  const int joinRefSize = quint8(frame[1]);
  const int refSize = quint8(frame[2]);
  const int topicSize = quint8(frame[3]);
  const int eventSize = quint8(frame[4]);
  const int metadataSize = quint8(frame[5]);
  const quint8 encoding = quint8(frame[6]);
  qsizetype offset = 7;
  // Lengths 1, 1, 13, 4 and 0 put the body at byte 26, so a 25-byte frame is rejected; the header
  // can reach at most 7 + 5×255 bytes.
  const qsizetype headerEnd = offset + joinRefSize + refSize + topicSize + eventSize + metadataSize;
  if (headerEnd > frame.size()) return std::nullopt;
  const auto take = [&](int size) {
    const QByteArray part = frame.mid(offset, size);
    offset += size;
    return part;
  };
  PhoenixMessage message;
  const QByteArray joinRef = take(joinRefSize);
  const QByteArray ref = take(refSize);
  // Empty refs become JSON null, as when a text message carries none.
  message.joinRef = joinRef.isEmpty() ? QJsonValue() : QJsonValue(QString::fromUtf8(joinRef));
  message.ref = ref.isEmpty() ? QJsonValue() : QJsonValue(QString::fromUtf8(ref));
  message.topic = QString::fromUtf8(take(topicSize));
  const QString userEvent = QString::fromUtf8(take(eventSize));
  take(metadataSize);
  const QByteArray body = frame.mid(offset);
  message.event = QStringLiteral("broadcast");
  QJsonValue userPayload = QJsonObject();
  if (encoding == kJsonEncoding) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A JSON body that is not an object, invalid JSON included, becomes an array, empty when it
    // was not one.
    userPayload =
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
  } else {
    userPayload = QString::fromLatin1(body.toBase64());
  }
  message.payload =
      QJsonObject{{"type", "broadcast"}, {"event", userEvent}, {"payload", userPayload}};
  return message;
}

QString PhoenixMessage::encode(Version version) const {
  if (version == Version::V2) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{joinRef, ref, topic, event, payload})
                                 .toJson(QJsonDocument::Compact));
  }
  QJsonObject object{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}};
  // join_ref is left out entirely when null or undefined.
  if (!joinRef.isNull() && !joinRef.isUndefined()) object.insert("join_ref", joinRef);
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace velatto::backend
