#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace velatto::backend {

// A Sentry DSN: {scheme}://{public key}@{host}[:{port}]/[{path}/]{project id}.
struct SentryDsn {
  QString original;
  QString scheme;
  QString publicKey;
  QString host;
  int port = -1;
  QString pathPrefix;  // "" or "/some/path"
  QString projectId;

  static std::optional<SentryDsn> parse(const QString &dsn);
  // Where envelopes are posted: {scheme}://{host}[:{port}]{path}/api/{project}/envelope/ with the
  // key in the query, as browser clients send it.
  [[nodiscard]] QUrl envelopeUrl(const QString &clientName) const;
  // The X-Sentry-Auth header value.
  [[nodiscard]] QByteArray authHeader(const QString &clientName) const;
};

// One event as a Sentry envelope: the envelope header, the item header and the event payload,
// one JSON document per line.
QByteArray buildEventEnvelope(const QJsonObject &event, const SentryDsn &dsn,
                              const QString &sentAtIso, const QJsonObject &sdk);

}  // namespace velatto::backend
