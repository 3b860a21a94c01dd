/*
 * Parses a Sentry DSN into its parts and builds what is needed to post an event. The envelope URL
 * and the X-Sentry-Auth header are both derived from the parsed fields. buildEventEnvelope
 * serialises one event as three compact JSON lines, each followed by a newline. The envelope
 * header repeats the event's id and the DSN as the caller first gave it.
 */
#include "app/backend/sentry_envelope.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace velatto::backend {

std::optional<SentryDsn> SentryDsn::parse(const QString &dsn) {
  const QUrl url(dsn.trimmed(), QUrl::StrictMode);
  // The public key is taken from the URL's user name, so a DSN with no key part is rejected.
  if (!url.isValid() || url.host().isEmpty() || url.userName().isEmpty()) return std::nullopt;
  if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
    return std::nullopt;
  auto path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  const auto slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return std::nullopt;
  SentryDsn parsed;
  parsed.projectId = path.mid(slash + 1);
  if (parsed.projectId.isEmpty()) return std::nullopt;
  parsed.original = dsn.trimmed();
  parsed.scheme = url.scheme();
  parsed.publicKey = url.userName();
  parsed.host = url.host();
  // This is -1 when the DSN has no port, and setPort(-1) in envelopeUrl then leaves the port out.
  parsed.port = url.port();
  parsed.pathPrefix = path.left(slash);
  return parsed;
}

QUrl SentryDsn::envelopeUrl(const QString &clientName) const {
  QUrl url;
  url.setScheme(scheme);
  url.setHost(host);
  url.setPort(port);
  // For the DSN above this is "/p/api/42/envelope/", with sentry_key, sentry_version=7 and
  // sentry_client added to the query.
  url.setPath(pathPrefix + QStringLiteral("/api/") + projectId + QStringLiteral("/envelope/"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("sentry_key"), publicKey);
  query.addQueryItem(QStringLiteral("sentry_version"), QStringLiteral("7"));
  query.addQueryItem(QStringLiteral("sentry_client"), clientName);
  url.setQuery(query);
  return url;
}

QByteArray SentryDsn::authHeader(const QString &clientName) const {
  return QStringLiteral("Sentry sentry_version=7, sentry_client=%1, sentry_key=%2")
      .arg(clientName, publicKey)
      .toUtf8();
}

QByteArray buildEventEnvelope(const QJsonObject &event, const SentryDsn &dsn,
                              const QString &sentAtIso, const QJsonObject &sdk) {
  const auto payload = QJsonDocument(event).toJson(QJsonDocument::Compact);
  const QJsonObject header{{QStringLiteral("event_id"), event.value(QLatin1String("event_id"))},
                           {QStringLiteral("sent_at"), sentAtIso},
                           {QStringLiteral("dsn"), dsn.original},
                           {QStringLiteral("sdk"), sdk}};
  const QJsonObject itemHeader{{QStringLiteral("type"), QStringLiteral("event")},
                               {QStringLiteral("content_type"), QStringLiteral("application/json")},
                               {QStringLiteral("length"), payload.size()}};
  return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' +
         QJsonDocument(itemHeader).toJson(QJsonDocument::Compact) + '\n' + payload + '\n';
}

}  // namespace velatto::backend
