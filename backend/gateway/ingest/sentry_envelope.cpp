/*
 * Splits an envelope body into its header object and the JSON objects of its "event" items,
 * walking the bytes once with one cursor. Any malformed header, out-of-range length or unparsable
 * event fails the whole envelope with a message.
 */
#include "gateway/ingest/sentry_envelope.h"

#include <QJsonDocument>

#include <cmath>

namespace velatto::backend {

namespace {

constexpr qsizetype kMaxItems = 100;

// Only a JSON object counts; arrays, scalars and parse errors all give nullopt.
std::optional<QJsonObject> objectOf(const QByteArray &json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

}  // namespace

std::expected<SentryEnvelope, QString> SentryEnvelope::parse(const QByteArray &data) {
  SentryEnvelope envelope;
  qsizetype position = 0;
  // On a last line without '\n', position lands at size()+1, which still ends the loop.
  const auto readLine = [&]() {
    qsizetype end = data.indexOf('\n', position);
    if (end < 0) end = data.size();
    const QByteArray line = data.mid(position, end - position);
    position = end + 1;
    return line;
  };
  const auto header = objectOf(readLine());
  if (!header) return std::unexpected(QStringLiteral("invalid envelope header"));
  envelope.header = *header;
  qsizetype items = 0;
  while (position < data.size()) {
    const QByteArray itemLine = readLine();
    // Blank lines are skipped before counting, so they never use up the item limit.
    if (itemLine.trimmed().isEmpty()) continue;
    // Each event becomes one insert: a flood of tiny items must not become a flood of statements.
    if (++items > kMaxItems) return std::unexpected(QStringLiteral("too many items"));
    const auto itemHeader = objectOf(itemLine);
    if (!itemHeader) return std::unexpected(QStringLiteral("invalid item header"));
    QByteArray payload;
    if (itemHeader->contains("length")) {
      // The length is the client's word: checked against what is left before any arithmetic.
      const QJsonValue declared = itemHeader->value("length");
      const qsizetype remaining = position < data.size() ? data.size() - position : 0;
      const double raw = declared.toDouble(-1);
      // Rejects non-numbers, negatives, NaN, fractions and lengths past what is left: with 10
      // bytes left, 12 or 2.5 fail while 10 takes them all.
      if (!declared.isDouble() || !(raw >= 0) || raw > double(remaining) ||
          raw != std::floor(raw)) {
        return std::unexpected(QStringLiteral("item length out of range"));
      }
      const auto length = static_cast<qsizetype>(raw);
      payload = data.mid(position, length);
      position += length;
      // The newline ending a length-framed payload is stepped over so the next item header starts
      // cleanly.
      if (position < data.size() && data[position] == '\n') ++position;
    } else {
      payload = readLine();
    }
    // Items of other types still consumed their payload and counted toward kMaxItems.
    if (itemHeader->value("type").toString() != QLatin1String("event")) continue;
    auto event = objectOf(payload);
    if (!event) return std::unexpected(QStringLiteral("invalid event payload"));
    if (!event->contains("event_id") && envelope.header.contains("event_id")) {
      event->insert("event_id", envelope.header.value("event_id"));
    }
    envelope.events.append(*event);
  }
  return envelope;
}

}  // namespace velatto::backend
