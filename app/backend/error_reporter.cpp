/*
 * Builds error-report events from messages or exceptions and merges the reporter's own scope with
 * each call's scope and the recent breadcrumbs. captureMessage and captureException only shape the
 * event body. capture() adds the id, time and context, then redacts and masks the event and drops
 * it if it repeats the one just before. Otherwise it emits eventCaptured and, when a DSN was
 * parsed, hands an envelope to post(), which sends it without waiting. Breadcrumbs are kept in a
 * bounded deque shared by all later events.
 */
#include "app/backend/error_reporter.h"

#include "app/backend/personal_data_mask.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

namespace velatto::backend {

namespace {

// Passed to both dsn_->envelopeUrl and dsn_->authHeader when an envelope is posted.
QString clientName(const platform::RuntimeConfig &config) {
  return QStringLiteral("velatto-desktop/") + config.version;
}

QJsonObject sdkInfo(const platform::RuntimeConfig &config) {
  return QJsonObject{{QStringLiteral("name"), QStringLiteral("velatto.desktop")},
                     {QStringLiteral("version"), config.version}};
}

QJsonObject toJson(const QMap<QString, QString> &map) {
  QJsonObject out;
  for (auto it = map.begin(); it != map.end(); ++it) out.insert(it.key(), it.value());
  return out;
}

}  // namespace

// The final return covers an enum value outside the five listed cases.
QString levelName(ReportLevel level) {
  switch (level) {
    case ReportLevel::Fatal:
      return QStringLiteral("fatal");
    case ReportLevel::Error:
      return QStringLiteral("error");
    case ReportLevel::Warning:
      return QStringLiteral("warning");
    case ReportLevel::Info:
      return QStringLiteral("info");
    case ReportLevel::Debug:
      return QStringLiteral("debug");
  }
  return QStringLiteral("error");
}

ErrorReporter::ErrorReporter(const platform::RuntimeConfig &config, const platform::PageState &page,
                             platform::Clock &clock, HttpTransport &transport,
                             const Redactor &redactor, Options options, QObject *parent)
    : QObject(parent),
      config_(config),
      page_(page),
      clock_(clock),
      transport_(transport),
      redactor_(redactor),
      options_(std::move(options)),
      dsn_(SentryDsn::parse(config.sentryDsn)) {}

QString ErrorReporter::captureMessage(const QString &message, ReportLevel level,
                                      const ReportScope &scope) {
  QJsonObject event{
      {QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), message}}}};
  return capture(std::move(event), level, scope);
}

QString ErrorReporter::captureException(const ErrorInstance &error, const ReportScope &scope,
                                        ReportLevel level) {
  // An empty name is reported as "Error", and the exception is always marked as handled with a
  // generic mechanism.
  QJsonObject exception{
      {QStringLiteral("type"), error.name.isEmpty() ? QStringLiteral("Error") : error.name},
      {QStringLiteral("value"), error.message},
      {QStringLiteral("mechanism"), QJsonObject{{QStringLiteral("type"), QStringLiteral("generic")},
                                                {QStringLiteral("handled"), true}}}};
  QJsonObject event{{QStringLiteral("exception"),
                     QJsonObject{{QStringLiteral("values"), QJsonArray{exception}}}}};
  // The scope arrives as a const reference, so it is copied before the stack extra is added.
  auto withStack = scope;
  // The page's stack is text, not frames: it travels as an extra.
  if (!error.stack.isEmpty()) withStack.extras.insert(QStringLiteral("stack"), error.stack);
  return capture(std::move(event), level, withStack);
}

void ErrorReporter::addBreadcrumb(Breadcrumb breadcrumb) {
  // A limit of zero or less turns breadcrumbs off entirely. The timestamp is added before
  // beforeBreadcrumb runs, so the filter sees the time. With the default limit of 100, the 101st
  // crumb pushes out the oldest.
  if (options_.maxBreadcrumbs <= 0) return;
  if (breadcrumb.timestamp == 0)
    breadcrumb.timestamp = static_cast<double>(clock_.nowMs()) / 1000.0;
  if (options_.beforeBreadcrumb) {
    auto kept = options_.beforeBreadcrumb(std::move(breadcrumb));
    if (!kept) return;
    breadcrumb = std::move(*kept);
  }
  breadcrumbs_.push_back(std::move(breadcrumb));
  while (static_cast<int>(breadcrumbs_.size()) > options_.maxBreadcrumbs) breadcrumbs_.pop_front();
}

// Only the event just before is remembered, so A, A sends one A while A, B, A sends all three. The
// signature is taken after masking, so two events that differ only in masked parts count as
// repeats.
bool ErrorReporter::isRepeatOfPrevious(const QJsonObject &event) {
  // Like the browser client's de-duplication: the same message or exception with the same
  // fingerprint as the event just before is dropped.
  QJsonObject signature{
      {QStringLiteral("message"), event.value(QLatin1String("message"))},
      {QStringLiteral("exception"), event.value(QLatin1String("exception"))},
      {QStringLiteral("fingerprint"), event.value(QLatin1String("fingerprint"))},
      {QStringLiteral("stack"),
       event.value(QLatin1String("extra")).toObject().value(QLatin1String("stack"))}};
  const auto text = QString::fromUtf8(QJsonDocument(signature).toJson(QJsonDocument::Compact));
  if (text == previousSignature_) return true;
  previousSignature_ = text;
  return false;
}

// nowMs is read once and serves both the event timestamp (seconds as a double) and the envelope's
// sent-at text.
QString ErrorReporter::capture(QJsonObject event, ReportLevel level, const ReportScope &scope) {
  const auto nowMs = clock_.nowMs();
  const auto eventId = QUuid::createUuid().toString(QUuid::Id128);
  event.insert(QStringLiteral("event_id"), eventId);
  event.insert(QStringLiteral("timestamp"), static_cast<double>(nowMs) / 1000.0);
  event.insert(QStringLiteral("platform"), QStringLiteral("native"));
  event.insert(QStringLiteral("level"), levelName(level));
  event.insert(QStringLiteral("environment"), platform::RuntimeConfig::environment());
  event.insert(QStringLiteral("release"), config_.release());
  event.insert(QStringLiteral("sdk"), sdkInfo(config_));

  // Tags and contexts from the capture replace the reporter's entries of the same name. The "app"
  // context is written last, so no scope can override it.
  auto tags = tags_;
  for (auto it = scope.tags.begin(); it != scope.tags.end(); ++it)
    tags.insert(it.key(), it.value());
  if (!tags.isEmpty()) event.insert(QStringLiteral("tags"), toJson(tags));
  auto contexts = contexts_;
  for (auto it = scope.contexts.begin(); it != scope.contexts.end(); ++it)
    contexts.insert(it.key(), it.value());
  contexts.insert(QStringLiteral("app"),
                  QJsonObject{{QStringLiteral("app_name"), QStringLiteral("velatto-desktop")},
                              {QStringLiteral("app_version"), config_.version}});
  event.insert(QStringLiteral("contexts"), contexts);
  if (!scope.extras.isEmpty()) event.insert(QStringLiteral("extra"), scope.extras);
  if (!scope.fingerprint.isEmpty())
    event.insert(QStringLiteral("fingerprint"), QJsonArray::fromStringList(scope.fingerprint));
  QJsonObject request{{QStringLiteral("url"), page_.url()}};
  if (!config_.userAgent.isEmpty())
    request.insert(QStringLiteral("headers"),
                   QJsonObject{{QStringLiteral("User-Agent"), config_.userAgent}});
  event.insert(QStringLiteral("request"), request);
  if (!breadcrumbs_.empty()) {
    QJsonArray values;
    for (const auto &crumb : breadcrumbs_) {
      QJsonObject item{{QStringLiteral("timestamp"), crumb.timestamp},
                       {QStringLiteral("level"), levelName(crumb.level)}};
      if (!crumb.category.isEmpty()) item.insert(QStringLiteral("category"), crumb.category);
      if (!crumb.message.isEmpty()) item.insert(QStringLiteral("message"), crumb.message);
      if (!crumb.data.isEmpty()) item.insert(QStringLiteral("data"), crumb.data);
      values.append(item);
    }
    event.insert(QStringLiteral("breadcrumbs"), QJsonObject{{QStringLiteral("values"), values}});
  }

  // Reply bodies, addresses and messages may quote a customer's documents, e-mail or phone; they
  // are masked before anything leaves. The signed-in operator is the report's own user context.
  event = personal_data::mask(redactor_.redact(QJsonValue(event))).toObject();
  // The user is added after masking, so it passes only through the redactor, and it takes no part
  // in the repeat signature. A repeat emits nothing, posts nothing and returns an empty id.
  if (!user_.isEmpty()) event.insert(QStringLiteral("user"), redactor_.redact(QJsonValue(user_)));
  if (isRepeatOfPrevious(event)) return {};
  emit eventCaptured(event);
  // Without a DSN the event is still emitted but never sent; sends() tells which case holds.
  if (dsn_) {
    const auto sentAt = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC).toString(Qt::ISODateWithMs);
    post(buildEventEnvelope(event, *dsn_, sentAt, sdkInfo(config_)));
  }
  return eventId;
}

// Only called from capture() when dsn_ is set, which the dereferences here rely on. The request
// has a 30-second timeout. If the transport is already gone, nothing is sent; if the reporter is
// gone, no envelopeDelivered signal is emitted.
void ErrorReporter::post(QByteArray envelope) {
  HttpRequest request;
  request.method = "POST";
  request.url = dsn_->envelopeUrl(clientName(config_));
  request.setHeader("Content-Type", "application/x-sentry-envelope");
  request.setHeader("X-Sentry-Auth", dsn_->authHeader(clientName(config_)));
  request.body = std::move(envelope);
  request.timeout = std::chrono::seconds(30);
  // Not awaited: the capture returns at once. The coroutine keeps running on its own and only
  // touches the reporter again if it still exists.
  [](QPointer<ErrorReporter> self, QPointer<HttpTransport> transport,
     HttpRequest pending) -> QCoro::Task<> {
    if (!transport) co_return;
    const auto reply = co_await transport->send(std::move(pending));
    if (self) emit self->envelopeDelivered(reply.status);
  }(QPointer<ErrorReporter>(this), QPointer<HttpTransport>(&transport_), std::move(request));
}

}  // namespace velatto::backend
