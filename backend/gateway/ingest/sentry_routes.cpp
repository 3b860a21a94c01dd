/*
 * Checks an error-report request in a fixed order (method, project, public key, no content
 * encoding), turns its body into event objects, stores each as one jsonb row through a single
 * service-role call, and answers with the first event's id.
 */
#include "gateway/ingest/sentry_routes.h"

#include "gateway/auth/caller.h"
#include "gateway/ingest/sentry_envelope.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace velatto::backend {

namespace {

// The public key from the X-Sentry-Auth header, or from the sentry_key query parameter.
QString publicKeyOf(const HttpRequest &request) {
  // The key is the first run of letters and digits after "sentry_key=" in the header; the query
  // parameter is read only when the header has none.
  static const QRegularExpression keyPattern(QStringLiteral("sentry_key=([0-9A-Za-z]+)"));
  const auto match = keyPattern.match(QString::fromLatin1(request.header("x-sentry-auth")));
  if (match.hasMatch()) return match.captured(1);
  return request.queryValue(QStringLiteral("sentry_key"));
}

HttpReply refusal(int status, const QString &detail) {
  return HttpReply::json(status, QJsonObject{{"detail", detail}});
}

}  // namespace

QCoro::Task<HttpReply> SentryRoutes::handle(const HttpRequest &request, const QString &project,
                                            const QString &endpoint) {
  if (request.method != "POST") co_return refusal(405, QStringLiteral("method not allowed"));
  if (project != context_.config.sentryProjectId)
    co_return refusal(404, QStringLiteral("unknown project"));
  if (publicKeyOf(request) != context_.config.sentryPublicKey) {
    co_return refusal(401, QStringLiteral("bad sentry DSN public key"));
  }
  // Any Content-Encoding value at all is refused, since the body is parsed as it arrived.
  if (!request.header("content-encoding").isEmpty()) {
    co_return refusal(415, QStringLiteral("compressed bodies are not accepted"));
  }
  QList<QJsonObject> events;
  // Every endpoint other than "envelope" is read as one JSON object event.
  if (endpoint == QLatin1String("envelope")) {
    auto envelope = SentryEnvelope::parse(request.body);
    if (!envelope) co_return refusal(400, envelope.error());
    events = envelope->events;
  } else {
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject()) co_return refusal(400, QStringLiteral("invalid event"));
    events.append(document.object());
  }
  QList<PgStatement> inserts;
  for (const QJsonObject &event : events) {
    inserts.append(PgStatement{"insert into devtools.error_reports (event) values ($1::jsonb)",
                               {QJsonDocument(event).toJson(QJsonDocument::Compact)}});
  }
  // With no events, as in an envelope of only other item types, nothing is stored and the reply is
  // still 200.
  if (!inserts.isEmpty()) {
    const auto outcome = co_await runAsCaller(context_.pool, serviceRoleCaller(), inserts);
    if (!outcome) co_return refusal(500, QStringLiteral("could not store the event"));
  }
  // Empty when there are no events or the first one has no event_id.
  const QString id = events.isEmpty() ? QString() : events.first().value("event_id").toString();
  co_return HttpReply::json(200, QJsonObject{{"id", id}});
}

}  // namespace velatto::backend
