/*
 * Pins down classifyFailure, which sorts a failed backend reply by status, method, path and body
 * into a verdict kind: ignore, an info line for the operator, a degraded-runtime signal, or a full
 * report. For reports it also fixes the summary, the report message and the error line. The last
 * test covers the helper predicates isToleratedStatus, lastPathSegment and isBusinessCode.
 */
#include "app/backend/failure_rules.h"

#include <gtest/gtest.h>

using namespace velatto::backend;
using Kind = FailureVerdict::Kind;

TEST(FailureRules, TellsExpectedRefusalsFromFailures) {
  struct Case {
    const char *name;
    int status;
    const char *method;
    const char *path;
    QByteArray body;
    Kind kind;
    QString line;  // checked when not empty
  };
  // This message is 200 characters long, more than the 120 the P0001 info line keeps, so the case
  // can check the cut.
  const QString longMessage(200, QLatin1Char('m'));
  // The cases fix the order of the checks. Logout replies of 404 and 403 are ignored whatever the
  // body, but a 500 on logout is still reported. Business codes are matched exactly, whether they
  // sit in code, error or error_code. A 23514 message counts as a refusal unless it speaks of a
  // check-constraint violation, which is matched regardless of case. Refusals are also recognised
  // by message text, with or without accents, even in a non-JSON body.
  const Case cases[] = {
      {"logout already gone", 404, "POST", "/auth/v1/logout", "{}", Kind::Ignore, {}},
      {"logout forbidden", 403, "POST", "/auth/v1/logout", "oops", Kind::Ignore, {}},
      {"logout failing otherwise is reported",
       500,
       "POST",
       "/auth/v1/logout",
       "{}",
       Kind::Report,
       {}},
      {"business code in code",
       400,
       "POST",
       "/functions/v1/create-payment-link",
       R"({"code":"PAGADOR_INCOMPLETO","error":"x"})",
       Kind::Ignore,
       {}},
      {"business code in error",
       400,
       "POST",
       "/auth/v1/token",
       R"({"error":"invalid_credentials"})",
       Kind::Ignore,
       {}},
      {"business code of the auth service",
       400,
       "POST",
       "/auth/v1/token",
       R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})",
       Kind::Ignore,
       {}},
      {"business codes are case-sensitive",
       400,
       "POST",
       "/functions/v1/f",
       R"({"code":"pagador_incompleto"})",
       Kind::Report,
       {}},
      {"P0001 is for the operator", 400, "POST", "/rest/v1/rpc/decrementar_estoque",
       R"({"code":"P0001","message":"Sem vagas"})", Kind::InfoLine,
       QStringLiteral("[supabase 400] /rest/v1/rpc/decrementar_estoque — Sem vagas")},
      {"P0001 message cut to 120", 400, "POST", "/rest/v1/rpc/f",
       QByteArray(R"({"code":"P0001","message":")") + longMessage.toUtf8() + "\"}", Kind::InfoLine,
       QStringLiteral("[supabase 400] /rest/v1/rpc/f — ") + longMessage.left(120)},
      {"23514 business check",
       400,
       "POST",
       "/rest/v1/pedidos",
       R"({"code":"23514","message":"Valor acima do limite"})",
       Kind::InfoLine,
       {}},
      {"23514 constraint violation",
       400,
       "POST",
       "/rest/v1/pedidos",
       R"({"code":"23514","message":"new row VIOLATES CHECK CONSTRAINT \"x\""})",
       Kind::Report,
       {}},
      {"degraded edge runtime",
       503,
       "POST",
       "/functions/v1/f",
       R"({"code":"SUPABASE_EDGE_RUNTIME_SERVICE_DEGRADED"})",
       Kind::DegradedRuntime,
       {}},
      {"tolerated function", 500, "POST", "/rest/v1/rpc/get_maintenance_status",
       R"({"code":"XX000","message":"boom"})", Kind::InfoLine,
       QStringLiteral(
           "[supabase 500] /rest/v1/rpc/get_maintenance_status — tolerada, app segue sem ela")},
      {"stock refusal by message",
       400,
       "POST",
       "/rest/v1/rpc/f",
       R"({"code":"XX000","message":"Estoque insuficiente para o lote"})",
       Kind::InfoLine,
       {}},
      {"accented refusal",
       400,
       "POST",
       "/rest/v1/rpc/f",
       R"({"message":"INGRESSO DIA ÚNICO NÃO ENCONTRADO"})",
       Kind::InfoLine,
       {}},
      {"unaccented refusal in error",
       400,
       "POST",
       "/functions/v1/f",
       R"({"error":"abaixo de pessoas ja cadastradas"})",
       Kind::InfoLine,
       {}},
      {"refusal text in a plain body",
       400,
       "POST",
       "/functions/v1/f",
       "vendas encerradas para hoje",
       Kind::InfoLine,
       {}},
      {"plain failure", 500, "GET", "/rest/v1/pedidos", "Internal error", Kind::Report, {}},
  };
  // The path is passed as a QString and the body as raw bytes, the way a reply delivers them.
  for (const auto &c : cases) {
    const auto verdict = classifyFailure(c.status, c.method, QString::fromUtf8(c.path), c.body);
    EXPECT_EQ(verdict.kind, c.kind) << c.name;
    // An empty expected line means the case asserts only the kind.
    if (!c.line.isEmpty()) {
      EXPECT_EQ(verdict.line, c.line) << c.name;
    }
  }
}

// A report keeps the backend message as its summary. It builds the report message as
// postgrest_<status>_<last segment>: summary, and the line as the upper-case tag, the method, the
// path and the raw body.
TEST(FailureRules, ReportCarriesSummaryLineAndMessage) {
  const QByteArray body =
      R"({"code":"23505","message":"duplicate key value violates unique constraint"})";
  const auto verdict = classifyFailure(409, "POST", QStringLiteral("/rest/v1/pedidos"), body);
  ASSERT_EQ(verdict.kind, Kind::Report);
  EXPECT_EQ(verdict.summary, "duplicate key value violates unique constraint");
  EXPECT_EQ(verdict.reportMessage,
            "postgrest_409_pedidos: duplicate key value violates unique constraint");
  EXPECT_EQ(verdict.line,
            QStringLiteral("[SUPABASE 409] POST /rest/v1/pedidos ") + QString::fromUtf8(body));

  // The error line carries only the first 500 characters of a long body; without a summary the
  // message is the bare name.
  const QByteArray longBody(900, 'x');
  // For a 900-byte non-JSON body, the line is the prefix plus only 500 characters of body, and the
  // summary is 120 characters long.
  const auto plain = classifyFailure(502, "GET", QStringLiteral("/rest/v1/rpc/f"), longBody);
  EXPECT_EQ(plain.line.size(), QStringLiteral("[SUPABASE 502] GET /rest/v1/rpc/f ").size() + 500);
  EXPECT_EQ(plain.summary.size(), 120);
  // An empty JSON object yields no summary, so the report message is the bare name
  // postgrest_500_t, with no colon.
  const auto empty = classifyFailure(500, "GET", QStringLiteral("/rest/v1/t"), "{}");
  EXPECT_EQ(empty.reportMessage, "postgrest_500_t");
}

// Statuses 401, 402, 406, 409 and 410 are tolerated and the other listed ones are not.
// lastPathSegment ignores a trailing slash. CREDENCIAL_RECUSADA counts as a business code while
// PGRST116 does not.
TEST(FailureRules, ToleratedStatusesAndSegments) {
  for (int status : {401, 402, 406, 409, 410}) EXPECT_TRUE(isToleratedStatus(status)) << status;
  for (int status : {400, 403, 404, 422, 500, 503})
    EXPECT_FALSE(isToleratedStatus(status)) << status;
  EXPECT_EQ(lastPathSegment("/rest/v1/rpc/log_audit"), "log_audit");
  EXPECT_EQ(lastPathSegment("/functions/v1/auth-refresh/"), "auth-refresh");
  EXPECT_TRUE(isBusinessCode("CREDENCIAL_RECUSADA"));
  EXPECT_FALSE(isBusinessCode("PGRST116"));
}
