/*
 * Implements Logger by fanning each entry out to up to three sinks: the console behind the gate,
 * the error reporter with tags, contexts and a fingerprint, and the audit log. logOperationalError
 * writes the console line, captures the report, then awaits the audit write; logSuccess writes an
 * info line, adds a breadcrumb and awaits the audit write. The capture and report methods reach
 * only the reporter, and captureInconsistency also warns on the console. Console lines pass
 * through the redactor first, and an audit failure comes back only as a gated console line.
 */
#include "app/backend/logger.h"

#include <QDateTime>
#include <QJsonDocument>

namespace velatto::backend {

namespace {

constexpr qsizetype kSummaryLength = 160;

// A JavaScript-like truth test: empty strings, zero, false, null and missing values are false; any
// object or array is true.
bool truthy(const QJsonValue &value) {
  if (value.isString()) return !value.toString().isEmpty();
  if (value.isDouble()) return value.toDouble() != 0.0;
  if (value.isBool()) return value.toBool();
  return value.isObject() || value.isArray();
}

// The error's code and message joined by ": ".
QString errorSummary(const ErrorValue &error) {
  QStringList parts;
  for (const auto name : {QLatin1String("code"), QLatin1String("message")}) {
    const auto value = error.field(name);
    if (truthy(value)) parts << plainText(value);
  }
  // The cut applies after joining: code "23505" and message "duplicate key" give "23505: duplicate
  // key"; a falsy part is skipped without a separator.
  return parts.join(QStringLiteral(": ")).left(kSummaryLength);
}

// How the audit metadata carries the error.
std::optional<QJsonObject> auditError(const ErrorValue &error) {
  // No error means no "error" key in the audit metadata; an instance keeps message, name and
  // stack, an object is nested under details, and any other value becomes a message string.
  if (error.isNone()) return std::nullopt;
  if (const auto *instance = error.instance()) {
    return QJsonObject{{QStringLiteral("message"), instance->message},
                       {QStringLiteral("name"), instance->name},
                       {QStringLiteral("stack"), instance->stack}};
  }
  if (error.isObject()) return QJsonObject{{QStringLiteral("details"), error.json()}};
  return QJsonObject{{QStringLiteral("message"), plainText(error.json())}};
}

QJsonValue orNull(const std::optional<QString> &value) {
  // An absent value still writes its key, as JSON null.
  return value ? QJsonValue(*value) : QJsonValue();
}

// The audit entry of a logger call: who, what and which record, with the given text.
template <typename Entry>
AuditEntry auditEntryFor(const Entry &entry, const QString &description,
                         const QJsonObject &metadata, const QString &severity,
                         const QString &userAgent) {
  AuditEntry audit;
  audit.userId = entry.userId;
  audit.action = entry.action;
  audit.module = entry.module;
  audit.description = description;
  audit.entityType = entry.entityType;
  audit.entityId = entry.entityId;
  audit.metadata = metadata;
  // An empty user agent leaves the audit entry's own default in place.
  if (!userAgent.isEmpty()) audit.userAgent = userAgent;
  audit.severity = severity;
  audit.tenantId = entry.tenantId;
  return audit;
}

}  // namespace

Logger::Logger(platform::Console &console, ErrorReporter &reporter, AuditLog &audit,
               const platform::PageState &page, platform::Clock &clock,
               const platform::RuntimeConfig &config, const Redactor &redactor)
    : console_(console),
      reporter_(reporter),
      audit_(audit),
      page_(page),
      clock_(clock),
      config_(config),
      redactor_(redactor) {}

bool Logger::consoleOpen() const {
  // Open on an insecure origin, or on a secure one only when the configuration turns the developer
  // console on.
  return !page_.secureOrigin() || config_.developerConsole;
}

void Logger::gated(platform::Console::Level level, const QString &line) {
  if (consoleOpen()) console_.write(level, redactor_.redact(line));
}

QString Logger::operationalMessage(const OperationalError &entry) {
  auto message = QStringLiteral("[") + entry.module + QStringLiteral("] ") + entry.description;
  const auto summary = errorSummary(entry.error);
  if (!summary.isEmpty()) message += QStringLiteral(": ") + summary;
  return message;
}

QCoro::Task<> Logger::writeAudit(AuditEntry entry) {
  const auto result = co_await audit_.write(std::move(entry));
  // A failed audit write is only shown, through the gate, so the caller's task still completes
  // normally.
  if (!result)
    gated(platform::Console::Level::Error,
          QStringLiteral("[logger] Falha ao salvar log no banco: ") +
              errorToText(ErrorValue(result.error())));
}

QCoro::Task<> Logger::logOperationalError(OperationalError entry) {
  auto line = QStringLiteral("[") + entry.module + QStringLiteral("] ") + entry.description;
  if (!entry.error.isNone()) line += QLatin1Char(' ') + errorToText(entry.error);
  gated(platform::Console::Level::Error, line);

  ReportScope scope;
  scope.tags.insert(QStringLiteral("module"), entry.module);
  scope.tags.insert(QStringLiteral("action"), entry.action);
  if (entry.tenantId) scope.tags.insert(QStringLiteral("tenant_id"), *entry.tenantId);
  if (entry.entityType) scope.tags.insert(QStringLiteral("entity_type"), *entry.entityType);
  QJsonObject context{{QStringLiteral("description"), entry.description},
                      {QStringLiteral("entity_id"), orNull(entry.entityId)},
                      {QStringLiteral("url"), page_.url()}};
  for (const auto name : {QLatin1String("code"), QLatin1String("message"), QLatin1String("details"),
                          QLatin1String("hint")}) {
    const auto value = entry.error.field(name);
    // Unlike the truthy test, only undefined and null are skipped here, so an empty message or a
    // code of 0 is still recorded.
    if (!value.isUndefined() && !value.isNull())
      context.insert(QStringLiteral("erro_") + name, value);
  }
  // Metadata is inserted last, so a metadata key such as url or description replaces the value set
  // above.
  for (auto it = entry.metadata.begin(); it != entry.metadata.end(); ++it)
    context.insert(it.key(), it.value());
  scope.contexts.insert(QStringLiteral("operational_error"), context);

  // The grouping key is the first usable of: a truthy code, the instance message, a truthy message
  // field, the description. Example: module vendas, action error, code 23505 gives the fingerprint
  // vendas, error, 23505.
  QString key = plainText(entry.error.field(QLatin1String("code")));
  if (!truthy(entry.error.field(QLatin1String("code")))) key.clear();
  if (key.isEmpty()) {
    if (const auto *instance = entry.error.instance()) {
      key = instance->message;
    } else if (truthy(entry.error.field(QLatin1String("message")))) {
      key = plainText(entry.error.field(QLatin1String("message")));
    }
  }
  if (key.isEmpty()) key = entry.description;
  scope.fingerprint = {entry.module, entry.action, key};
  // An error instance is captured as an exception with its stack; any other error becomes a
  // message built by operationalMessage.
  if (const auto *instance = entry.error.instance()) {
    reporter_.captureException(*instance, scope, ReportLevel::Error);
  } else {
    reporter_.captureMessage(operationalMessage(entry), ReportLevel::Error, scope);
  }

  // The audit metadata starts from the caller's metadata; error, severity, timestamp and url are
  // written over any keys of the same name.
  auto metadata = entry.metadata;
  if (const auto error = auditError(entry.error)) metadata.insert(QStringLiteral("error"), *error);
  metadata.insert(QStringLiteral("severity"), QStringLiteral("error"));
  metadata.insert(QStringLiteral("timestamp"), clock_.nowIsoUtc());
  metadata.insert(QStringLiteral("url"), page_.url());
  // The audit description carries the "[ERRO] " prefix, while the report message above does not.
  auto audit = auditEntryFor(entry, QStringLiteral("[ERRO] ") + entry.description, metadata,
                             QStringLiteral("error"), config_.userAgent);
  co_await writeAudit(std::move(audit));
}

QCoro::Task<> Logger::logSuccess(SuccessEntry entry) {
  gated(platform::Console::Level::Info,
        QStringLiteral("[") + entry.module + QStringLiteral("] ") + entry.description);
  // Breadcrumb time is in seconds: nowMs 1500 gives 1.5. Within this method only the breadcrumb's
  // copy of the metadata goes through the redactor.
  reporter_.addBreadcrumb(
      Breadcrumb{.timestamp = static_cast<double>(clock_.nowMs()) / 1000.0,
                 .category = entry.module + QLatin1Char('.') + entry.action,
                 .message = entry.description,
                 .level = ReportLevel::Info,
                 .data = redactor_.redact(QJsonValue(entry.metadata)).toObject()});
  auto metadata = entry.metadata;
  metadata.insert(QStringLiteral("severity"), QStringLiteral("info"));
  metadata.insert(QStringLiteral("timestamp"), clock_.nowIsoUtc());
  auto audit =
      auditEntryFor(entry, entry.description, metadata, QStringLiteral("info"), config_.userAgent);
  co_await writeAudit(std::move(audit));
}

void Logger::captureError(const ErrorValue &error, const CaptureOptions &options) {
  ReportScope scope;
  if (!options.module.isEmpty()) scope.tags.insert(QStringLiteral("module"), options.module);
  if (!options.action.isEmpty()) scope.tags.insert(QStringLiteral("action"), options.action);
  if (!options.metadata.isEmpty())
    scope.contexts.insert(QStringLiteral("error_context"), options.metadata);
  scope.fingerprint = options.fingerprint;
  if (const auto *instance = error.instance()) {
    reporter_.captureException(*instance, scope, ReportLevel::Error);
    return;
  }
  QString message;
  // For an object the message is the first truthy of message and details; when neither is, the
  // whole value's compact JSON is sent, as an array if it is one.
  if (error.isObject()) {
    for (const auto name : {QLatin1String("message"), QLatin1String("details")}) {
      const auto value = error.field(name);
      if (truthy(value)) {
        message = plainText(value);
        break;
      }
    }
    if (message.isEmpty()) {
      message = error.json().isArray()
                    ? QString::fromUtf8(
                          QJsonDocument(error.json().toArray()).toJson(QJsonDocument::Compact))
                    : QString::fromUtf8(
                          QJsonDocument(error.json().toObject()).toJson(QJsonDocument::Compact));
    }
  } else {
    // A scalar is sent as plain text; no error at all is passed as an undefined value.
    message = plainText(error.isNone() ? QJsonValue(QJsonValue::Undefined) : error.json());
  }
  reporter_.captureMessage(message, ReportLevel::Error, scope);
}

void Logger::captureInconsistency(const QString &kind, const InconsistencyOptions &options) {
  const auto title = QStringLiteral("[INCONSISTÊNCIA] ") + kind;
  const QJsonObject facts{{QStringLiteral("entityId"), orNull(options.entityId)},
                          {QStringLiteral("tenantId"), orNull(options.tenantId)},
                          {QStringLiteral("data"), options.data}};
  // This warning skips the console gate but is still redacted.
  console_.warn(
      redactor_.redact(title + QLatin1Char(' ') +
                       QString::fromUtf8(QJsonDocument(facts).toJson(QJsonDocument::Compact))));

  ReportScope scope;
  scope.tags.insert(QStringLiteral("inconsistency_kind"), kind);
  if (options.module) scope.tags.insert(QStringLiteral("module"), *options.module);
  if (options.tenantId) scope.tags.insert(QStringLiteral("tenant_id"), *options.tenantId);
  if (options.entityType) scope.tags.insert(QStringLiteral("entity_type"), *options.entityType);
  scope.contexts.insert(QStringLiteral("inconsistency"),
                        QJsonObject{{QStringLiteral("entity_id"), orNull(options.entityId)},
                                    {QStringLiteral("data"), options.data}});
  // The fingerprint holds only the kind, so every inconsistency of one kind groups together
  // whatever its entity or tenant.
  scope.fingerprint = {QStringLiteral("inconsistency"), kind};
  reporter_.captureMessage(title, ReportLevel::Warning, scope);
}

void Logger::reportPageError(const QString &mechanism, const ErrorInstance &error) {
  ReportScope scope;
  scope.tags.insert(QStringLiteral("mechanism"), mechanism);
  // No fingerprint is set, so grouping is left to the reporter.
  scope.tags.insert(QStringLiteral("handled"), QStringLiteral("no"));
  reporter_.captureException(error, scope, ReportLevel::Error);
}

void Logger::reportRenderFailure(const QString &area, const ErrorInstance &error,
                                 const QString &componentStack) {
  // Goes through captureError with an instance, so it is captured as an exception; area and
  // component stack travel in the error_context context, and the fingerprint groups by area and
  // error name.
  captureError(error,
               CaptureOptions{.module = QStringLiteral("ui"),
                              .action = QStringLiteral("limite_de_erro"),
                              .metadata = {{QStringLiteral("area"), area},
                                           {QStringLiteral("componentStack"), componentStack}},
                              .fingerprint = {QStringLiteral("limite-de-erro"), area, error.name}});
}

}  // namespace velatto::backend
