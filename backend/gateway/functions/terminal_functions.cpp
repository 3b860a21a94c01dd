// The card-terminal functions: SuperTEF's proxy and the two Stone Connect functions. The charges
// themselves are simulated in the database (velatto.supertef_proxy and friends), which decide by
// the amount; here the simulated transport faults are added: an answer that comes after the
// program's time limit, and a proxy that answers 502 with an HTML page.

#include "gateway/functions/function_registry.h"

#include <QJsonDocument>

#include <chrono>

namespace velatto::backend {

namespace {

using namespace std::chrono_literals;

// Longer than the program's 30-second limit on a terminal request.
constexpr auto kSlowAnswer = 35s;

QList<PgStatement> callStatements(const QByteArray &sqlFunction, const QJsonObject &body) {
  QList<PgStatement> statements;
  PgStatement call;
  call.sql = "select " + sqlFunction + "($1::jsonb)";
  call.params.append(QJsonDocument(body).toJson(QJsonDocument::Compact));
  statements.append(call);
  return statements;
}

HttpReply badGateway() {
  HttpReply reply;
  reply.status = 502;
  reply.headers.append(
      std::pair<QByteArray, QByteArray>("Content-Type", "text/html; charset=utf-8"));
  reply.body =
      "<html><head><title>502 Bad Gateway</title></head>"
      "<body><center><h1>502 Bad Gateway</h1></center><hr><center>nginx</center></body></html>";
  return reply;
}

EdgeFunction simulated(const QString &name, const QByteArray &sqlFunction) {
  return EdgeFunction{
      name, true,
      [sqlFunction](GatewayContext &context, const FunctionCall &call) -> QCoro::Task<HttpReply> {
        if (!call.caller || !call.caller->isUser()) {
          co_return HttpReply::json(
              401, QJsonObject{{"success", false}, {"error", "Usuário não autenticado"}});
        }
        const Caller caller = *call.caller;
        const QList<PgStatement> statements = callStatements(sqlFunction, call.body);
        const auto outcome = co_await runAsCaller(context.pool, caller, statements);
        if (!outcome || outcome->isEmpty() || outcome->first().rows.isEmpty()) {
          co_return HttpReply::json(
              500, QJsonObject{{"success", false}, {"error", "Erro interno no terminal"}});
        }
        QJsonObject answer = QJsonDocument::fromJson(outcome->first().text(0, 0)).object();
        const QString simulatedFault = answer.take(QStringLiteral("outcome")).toString();
        if (simulatedFault == QLatin1String("gateway")) co_return badGateway();
        if (simulatedFault == QLatin1String("lento") || simulatedFault == QLatin1String("mudo"))
          co_await context.clock.sleep(kSlowAnswer);
        co_return HttpReply::json(200, answer);
      }};
}

}  // namespace

void addTerminalFunctions(FunctionRegistry &registry) {
  registry.add(simulated(QStringLiteral("supertef-proxy"), "velatto.supertef_proxy"));
  registry.add(simulated(QStringLiteral("processar-pagamento-terminal"), "velatto.stone_request"));
  registry.add(simulated(QStringLiteral("cancelar-pedido-terminal"), "velatto.stone_cancel"));
}

}  // namespace velatto::backend
