#include "app/sales/checkout/verified_writes.h"

namespace velatto::sales {

using backend::BackendError;
using backend::RpcCall;

// Inserts rows whose ids were chosen beforehand. When the answer was lost, counts the rows: all
// there is success, none there sends the insert once more, anything else is a failure.
QCoro::Task<backend::BackendResult<void>> insertOnce(backend::BackendClient &client,
                                                     VerifiedInsert write) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto sent = co_await client.run(write.insert);
    if (sent) co_return backend::BackendResult<void>{};
    // A duplicate id means an earlier send went through (the network layer resends a request
    // whose connection closed before the answer): the count tells.
    const bool duplicate = sent.error().code == QStringLiteral("23505");
    if (!answerLost(sent.error()) && !duplicate) co_return std::unexpected(sent.error());
    const auto found = co_await client.count(write.verify);
    if (!found) co_return std::unexpected(sent.error());
    if (*found == write.expected) co_return backend::BackendResult<void>{};
    if (*found != 0) co_return std::unexpected(sent.error());
  }
  co_return std::unexpected(BackendError{
      BackendError::kNetwork, QStringLiteral("Sem resposta do servidor"), {}, {}, 0, {}});
}

// A call that may safely run twice: sent once more when its answer was lost.
QCoro::Task<backend::BackendResult<QJsonValue>> idempotentRpc(backend::BackendClient &client,
                                                              RpcCall call) {
  auto answer = co_await client.rpc(call);
  if (!answer && answerLost(answer.error())) answer = co_await client.rpc(call);
  co_return answer;
}

bool answerLost(const BackendError &error) {
  if (error.status == 0) return true;  // network failure, time-out
  const bool succeeded = error.status >= 200 && error.status < 300;
  return succeeded &&
         (error.code == BackendError::kInvalidReply || error.code == BackendError::kHtmlReply);
}

QCoro::Task<std::expected<QString, QString>> nextOrderNumber(backend::BackendClient &client,
                                                             QString tenantId, QString fallback) {
  // A number whose answer was lost is simply not used: numbers may skip, never repeat.
  const RpcCall call(QStringLiteral("gerar_numero_pedido"), {{"p_tenant_id", tenantId}});
  const auto answer = co_await idempotentRpc(client, call);
  if (!answer)
    co_return std::unexpected(answer.error().message.isEmpty() ? fallback : answer.error().message);
  QString numero;
  if (answer->isString()) numero = answer->toString();
  if (answer->isDouble()) numero = QString::number(answer->toInteger());
  if (numero.isEmpty()) co_return std::unexpected(fallback);
  co_return numero;
}

QCoro::Task<std::optional<bool>> orderExists(backend::BackendClient &client, QString orderId) {
  auto query = backend::TableQuery::from(QStringLiteral("pedidos"));
  query.eq(QStringLiteral("id"), orderId);
  const auto found = co_await client.count(query.countOnly());
  if (!found) co_return std::nullopt;
  co_return *found > 0;
}

}  // namespace velatto::sales
