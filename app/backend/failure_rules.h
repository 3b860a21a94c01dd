#pragma once

#include <QByteArray>
#include <QString>

namespace velatto::backend {

// The pure rules that tell an expected refusal from a failure worth reporting.

// The 19 codes edge functions and auth use for business refusals; never reported.
bool isBusinessCode(const QString &code);
// Statuses the token-selecting client lets pass without a report: 401, 402, 406, 409, 410.
bool isToleratedStatus(int status);
// Messages of expected stock and sale refusals ("estoque insuficiente", "vendas encerradas", ...).
bool isBusinessSummary(const QString &summary);
// The last segment of a URL path: "/rest/v1/rpc/log_audit" -> "log_audit".
QString lastPathSegment(const QString &path);

// What failure reporting does with one reply that was not 2xx.
struct FailureVerdict {
  enum class Kind {
    Ignore,           // expected: logout already gone, or a business code
    InfoLine,         // an operator-facing refusal: one information line, no report
    DegradedRuntime,  // edge runtime degraded: one warning per process
    Report,           // an error line and a captured report (after de-duplication)
  };
  Kind kind = Kind::Ignore;
  QString line;           // the information line, or the error line of a report
  QString summary;        // the body's message (first 120 characters); part of the de-dup key
  QString reportMessage;  // "postgrest_" + status + "_" + last segment [+ ": " + summary]
};

FailureVerdict classifyFailure(int status, const QByteArray &method, const QString &path,
                               const QByteArray &body);

}  // namespace velatto::backend
