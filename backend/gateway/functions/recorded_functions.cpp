// Edge functions whose real work happens in outside services (CRM, webhooks): here they record
// what they receive in devtools.function_calls, so tests and people can see it, and answer the
// way the program expects.

#include "gateway/functions/function_registry.h"

#include <QJsonDocument>

namespace velatto::backend {

namespace {

// Kept out of the coroutine: g++ 12 mishandles nested braced lists inside coroutine bodies.
QList<PgStatement> recordStatements(const QString &name, const QJsonObject &body) {
  QList<PgStatement> statements;
  PgStatement insert;
  insert.sql = "insert into devtools.function_calls (name, body) values ($1, $2::jsonb)";
  insert.params.append(name.toUtf8());
  insert.params.append(QJsonDocument(body).toJson(QJsonDocument::Compact));
  statements.append(insert);
  return statements;
}

QCoro::Task<bool> record(GatewayContext &context, const QString &name, const QJsonObject &body) {
  const auto outcome =
      co_await runAsCaller(context.pool, serviceRoleCaller(), recordStatements(name, body));
  co_return outcome.has_value();
}

EdgeFunction recording(const QString &name, QJsonObject answer) {
  return EdgeFunction{
      name, true,
      [name, answer](GatewayContext &context, const FunctionCall &call) -> QCoro::Task<HttpReply> {
        const QString functionName = name;
        const QJsonObject reply = answer;
        const QJsonObject body = call.body;
        const bool recorded = co_await record(context, functionName, body);
        if (!recorded) {
          co_return HttpReply::json(
              500, QJsonObject{{"success", false}, {"error", "Falha ao registrar a chamada"}});
        }
        co_return HttpReply::json(200, reply);
      }};
}

}  // namespace

void addRecordedFunctions(FunctionRegistry &registry) {
  // No CRM is configured for the local tenants: the login link request is recorded and refused
  // with the business code the program ignores.
  registry.add(recording(QStringLiteral("parlivo-crm-sync"),
                         QJsonObject{{"success", false},
                                     {"code", "CRM_NAO_CONFIGURADO"},
                                     {"error", "CRM não configurado para esta empresa"}}));
  registry.add(recording(QStringLiteral("sync-bitrix24"), QJsonObject{{"success", true}}));
  registry.add(recording(QStringLiteral("dispatch-webhook"), QJsonObject{{"success", true}}));
}

}  // namespace velatto::backend
