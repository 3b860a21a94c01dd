// The payment-link functions: `create-payment-link` (the checkout of a link made by
// criar_link_pagamento) and `cancel-payment-link`. The checkout is simulated in the database
// (velatto.criar_checkout_link), which decides by the amount; here its answer becomes the
// provider's reply, including the transport faults (an HTML error page, a body that is not JSON).

#include "gateway/functions/function_registry.h"

#include <QJsonDocument>

namespace velatto::backend {

namespace {

// Kept out of the coroutines: g++ 12 mishandles braced lists inside coroutine bodies.
QList<PgStatement> checkoutStatements(const QByteArray &sql, const QJsonObject &body,
                                      const QString &base) {
  QList<PgStatement> statements;
  PgStatement call;
  call.sql = sql;
  call.params.append(QJsonDocument(body).toJson(QJsonDocument::Compact));
  if (!base.isEmpty()) call.params.append(base.toUtf8());
  statements.append(call);
  return statements;
}

HttpReply refusal(int status, const QString &message) {
  return HttpReply::json(status, QJsonObject{{"success", false}, {"error", message}});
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

HttpReply notJson() {
  HttpReply reply;
  reply.status = 200;
  reply.headers.append(
      std::pair<QByteArray, QByteArray>("Content-Type", "text/plain; charset=utf-8"));
  reply.body = "checkout created: OK";
  return reply;
}

// The database's {http, modo, resposta} as the provider's reply.
HttpReply providerReply(const QJsonObject &outcome) {
  const QString mode = outcome.value("modo").toString();
  if (mode == QLatin1String("html")) return badGateway();
  if (mode == QLatin1String("texto")) return notJson();
  return HttpReply::json(outcome.value("http").toInt(500), outcome.value("resposta").toObject());
}

QCoro::Task<HttpReply> createLink(GatewayContext &context, const FunctionCall &call) {
  if (!call.caller || !call.caller->isUser())
    co_return refusal(401, QStringLiteral("Usuário não autenticado"));
  const Caller caller = *call.caller;
  // Named locals: GCC 12 destroys temporaries inside a co_await expression twice.
  const QList<PgStatement> statements =
      checkoutStatements("select velatto.criar_checkout_link($1::jsonb, $2::text)::text", call.body,
                         context.publicUrl);
  const auto outcome = co_await runAsCaller(context.pool, caller, statements);
  if (!outcome || outcome->isEmpty() || outcome->first().rows.isEmpty())
    co_return refusal(500, QStringLiteral("Erro ao criar link de pagamento"));
  co_return providerReply(QJsonDocument::fromJson(outcome->first().text(0, 0)).object());
}

QCoro::Task<HttpReply> cancelLink(GatewayContext &context, const FunctionCall &call) {
  if (!call.caller || !call.caller->isUser())
    co_return refusal(401, QStringLiteral("Usuário não autenticado"));
  const Caller caller = *call.caller;
  const QList<PgStatement> statements = checkoutStatements(
      "select velatto.cancelar_checkout_link($1::jsonb)::text", call.body, QString());
  const auto outcome = co_await runAsCaller(context.pool, caller, statements);
  if (!outcome || outcome->isEmpty() || outcome->first().rows.isEmpty())
    co_return refusal(500, QStringLiteral("Erro ao cancelar link de pagamento"));
  const QJsonObject answer = QJsonDocument::fromJson(outcome->first().text(0, 0)).object();
  co_return HttpReply::json(answer.value("http").toInt(500), answer.value("resposta").toObject());
}

}  // namespace

void addPaymentLinkFunctions(FunctionRegistry &registry) {
  registry.add(EdgeFunction{
      QStringLiteral("create-payment-link"), true,
      [](GatewayContext &context, const FunctionCall &call) { return createLink(context, call); }});
  registry.add(EdgeFunction{
      QStringLiteral("cancel-payment-link"), true,
      [](GatewayContext &context, const FunctionCall &call) { return cancelLink(context, call); }});
}

}  // namespace velatto::backend
