/*
 * Watches failed backend replies and asks classifyFailure how to handle each one. A failure is
 * ignored, logged as a console info line, reported once as a degraded edge runtime, or logged as
 * an error and captured through ErrorReporter. Captured failures are de-duplicated by status,
 * method, path and summary. inspectRefusedWrite separately captures 401 writes whose body code is
 * "42501", grouping them by method and last path segment.
 */
#include "app/backend/failure_reporter.h"

#include "app/backend/failure_rules.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velatto::backend {

namespace {

const QString kModule = QStringLiteral("supabase-client");
// Keeps reports small; the console line already carries the first 500 characters.
constexpr qsizetype kBodyInReport = 4000;

}  // namespace

FailureReporter::FailureReporter(platform::Console &console, ErrorReporter &reporter,
                                 const Redactor &redactor)
    : console_(console), reporter_(reporter), redactor_(redactor) {}

void FailureReporter::inspect(const HttpRequest &request, const HttpReply &reply) {
  // Successes, replies with no answer and statuses accepted by isToleratedStatus never reach the
  // classifier.
  if (reply.isSuccess() || !reply.hasAnswer() || isToleratedStatus(reply.status)) return;
  const auto path = request.url.path();
  const auto method = request.method;
  const auto verdict = classifyFailure(reply.status, method, path, reply.body);
  const auto status = QString::number(reply.status);
  switch (verdict.kind) {
    case FailureVerdict::Kind::Ignore:
      return;
    case FailureVerdict::Kind::InfoLine:
      console_.info(redactor_.redact(verdict.line));
      return;
    case FailureVerdict::Kind::DegradedRuntime: {
      // The degraded-runtime warning is sent once per FailureReporter, whatever paths or statuses
      // follow.
      if (degradedRuntimeWarned_) return;
      degradedRuntimeWarned_ = true;
      ReportScope scope;
      scope.tags = {{QStringLiteral("module"), kModule}, {QStringLiteral("status"), status}};
      scope.extras = {{QStringLiteral("path"), path},
                      {QStringLiteral("method"), QString::fromUtf8(method)}};
      scope.fingerprint = {QStringLiteral("supabase"), QStringLiteral("edge_runtime_degradado")};
      reporter_.captureMessage(QStringLiteral("Supabase: runtime das edges degradado"),
                               ReportLevel::Warning, scope);
      return;
    }
    case FailureVerdict::Kind::Report:
      break;
  }
  // The parts are joined with the 0x1f control character as separator. A key already in reported_
  // is neither logged nor captured again.
  const auto key =
      QStringList{status, QString::fromUtf8(method), path, verdict.summary}.join(QChar(0x1f));
  if (reported_.contains(key)) return;
  reported_.insert(key);
  console_.error(redactor_.redact(verdict.line));
  ReportScope scope;
  scope.tags = {{QStringLiteral("module"), kModule}, {QStringLiteral("status"), status}};
  scope.extras = {{QStringLiteral("method"), QString::fromUtf8(method)},
                  {QStringLiteral("path"), path},
                  {QStringLiteral("body"), QString::fromUtf8(reply.body).left(kBodyInReport)}};
  reporter_.captureMessage(verdict.reportMessage, ReportLevel::Error, scope);
}

void FailureReporter::inspectRefusedWrite(const HttpRequest &request, const HttpReply &reply) {
  if (reply.status != 401 || !request.isWrite()) return;
  // A body that is not a JSON object yields an empty object, whose empty code ends the check.
  const auto body = QJsonDocument::fromJson(reply.body).object();
  if (body.value(QLatin1String("code")).toString() != QLatin1String("42501")) return;
  const auto method = QString::fromUtf8(request.method);
  const auto path = request.url.path();
  const auto segment = lastPathSegment(path);
  ReportScope scope;
  scope.tags = {{QStringLiteral("module"), kModule},
                {QStringLiteral("status"), QString::number(reply.status)}};
  scope.extras = {{QStringLiteral("method"), method},
                  {QStringLiteral("endpoint"), path},
                  {QStringLiteral("hint"), body.value(QLatin1String("hint"))},
                  {QStringLiteral("details"), body.value(QLatin1String("details"))}};
  // Grouping by method and last segment puts refusals on the same endpoint into one issue. The
  // message keeps only the first 120 characters of the body's message.
  scope.fingerprint = {QStringLiteral("supabase"), QStringLiteral("rls_negado"), method, segment};
  reporter_.captureMessage(
      QStringLiteral("rls_negado_%1_%2: %3")
          .arg(method, segment, body.value(QLatin1String("message")).toString().left(120)),
      ReportLevel::Error, scope);
}

}  // namespace velatto::backend
