/*
 * Turns a sale draft into a stored ticket quote through criar_cotacao_ingresso and returns its
 * number, token and public link. quoteItems maps each draft line to a stored row and mainVisitDay
 * picks the day sent as the main visit day. createTicketQuote first reads the tenant's slug and
 * custom domain to choose the link's host, then sends the call; on a failed or empty answer it
 * reports the error and returns its text. The result's total, item count and customer details come
 * from the draft, not from the answer.
 */
#include "app/sales/checkout/ticket_quote.h"

#include "app/sales/checkout/order_rows.h"
#include "app/sales/customer/customer_record.h"

#include <QJsonObject>

namespace velatto::sales {

namespace {

// Absent or empty text goes as JSON null, never as an empty string.
QJsonValue textOrNull(const std::optional<QString> &text) {
  return text && !text->isEmpty() ? QJsonValue(*text) : QJsonValue();
}

QJsonValue textOrNull(const QString &text) {
  return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

}  // namespace

QJsonArray quoteItems(const SaleDraft &draft) {
  QJsonArray items;
  for (const auto &line : draft.itens) {
    const QString name = nameWithLot(line);
    // Fields the counter does not track, such as the single-day ticket, lot category, promotion
    // and notes, are sent as null.
    items.append(QJsonObject{
        {"tipo_ingresso_id", line.tipoIngressoId},
        {"disponibilidade_id", textOrNull(line.disponibilidadeId)},
        {"ingresso_dia_unico_id", QJsonValue()},
        {"lote_id", textOrNull(line.loteId)},
        {"categoria_lote_id", QJsonValue()},
        {"nome_ingresso", name},
        {"data_uso", textOrNull(line.data)},
        {"quantidade", line.quantidade},
        {"preco_unitario", line.precoUnitario},
        {"promocao_aplicada", QJsonValue()},
        {"combo_id", line.combo ? QJsonValue(line.combo->comboId) : QJsonValue()},
        {"combo_item_id", line.combo ? QJsonValue(line.combo->comboItemId) : QJsonValue()},
        {"observacoes_item", QJsonValue()}});
  }
  return items;
}

std::optional<QString> mainVisitDay(const SaleDraft &draft) {
  // Lines are scanned in draft order; a draft with no dated line sends null.
  for (const auto &line : draft.itens) {
    if (!line.data.isEmpty()) return line.data;
  }
  return std::nullopt;
}

QCoro::Task<std::expected<QuoteResult, QString>> createTicketQuote(SalesBackend backend,
                                                                   TicketQuoteRequest request) {
  auto &client = backend.client;
  // A sale without a customer gives an empty object, so its id goes as null and name and email
  // stay empty.
  const QJsonObject customer = request.draft.cliente.value_or(QJsonObject());

  auto tenantRead = backend::TableQuery::from(QStringLiteral("tenants"));
  tenantRead.select(QStringLiteral("slug,dominio_personalizado"))
      .eq(QStringLiteral("id"), request.tenantId)
      .limit(1);
  const auto tenantRow = co_await client.maybeOne(tenantRead);
  // A failed or empty tenant read is not an error: the link then falls back to the public base.
  const QJsonObject tenant = tenantRow && *tenantRow ? **tenantRow : QJsonObject();
  const auto domain = tenantPublicDomain(tenant, request.serviceTenantDomain);

  // A validity of zero or less falls back to 48 hours.
  const QJsonObject params{
      {"p_tenant_id", request.tenantId},
      {"p_cliente_id", textOrNull(customer.value("id").toString())},
      {"p_operador_id", textOrNull(request.operadorId)},
      {"p_operador_nome", request.operadorNome},
      {"p_itens", quoteItems(request.draft)},
      {"p_observacoes", QJsonValue()},
      {"p_validade_horas", request.validadeHoras > 0 ? request.validadeHoras : 48},
      {"p_origem", QStringLiteral("painel")},
      {"p_hospede_nome", QJsonValue()},
      {"p_hospede_email", QJsonValue()},
      {"p_hospede_telefone", QJsonValue()},
      {"p_hospede_cpf", QJsonValue()},
      {"p_data_uso_principal", textOrNull(mainVisitDay(request.draft))}};
  const backend::RpcCall call(QStringLiteral("criar_cotacao_ingresso"), params);
  const auto answer = co_await client.rpc(call);
  const auto rows = answer ? answer->toArray() : QJsonArray();
  // The function may answer one object or a set of rows; for rows the first one is used.
  const auto first = answer && answer->isObject() ? answer->toObject() : rows.first().toObject();
  if (!answer || first.isEmpty()) {
    backend::CaptureOptions report;
    report.module = QStringLiteral("cotacao-ingresso");
    report.action = QStringLiteral("criar_cotacao_ingresso");
    report.metadata = QJsonObject{{"mensagem", "[cotacao-ingresso] criar_cotacao_ingresso falhou"}};
    // A successful but empty answer is reported as "Resposta vazia" and gives the caller the
    // fallback text; a failed call reports and returns the backend's own message, e.g. an empty
    // one becomes "Falha ao criar cotacao".
    const backend::ErrorValue error =
        answer ? backend::ErrorValue(QStringLiteral("Resposta vazia")) : answer.error();
    backend.logger.captureError(error, report);
    const QString message = answer ? QString() : answer.error().message;
    co_return std::unexpected(message.isEmpty() ? QStringLiteral("Falha ao criar cotacao")
                                                : message);
  }

  QuoteResult result;
  result.cotacaoId = first.value("id").toString();
  // The number may come as a JSON number or as text; a number is written as integer digits.
  result.numeroCotacao = first.value("numero_cotacao").isDouble()
                             ? QString::number(first.value("numero_cotacao").toInteger())
                             : first.value("numero_cotacao").toString();
  result.token = first.value("token").toString();
  result.expiraEm = first.value("expira_em").toString();
  result.cotacaoUrl = publicQuoteUrl(result.token, domain, request.where);
  // Summed from the draft's line totals, not read back from the backend.
  for (const auto &line : request.draft.itens) result.valorTotal += line.precoTotal;
  result.totalItens = int(request.draft.itens.size());
  const QString nome = customerField(customer, QStringLiteral("nome"));
  result.clienteEmail = customer.value("email").toString();
  // A customer without a name is shown by email.
  result.clienteNome = nome.isEmpty() ? result.clienteEmail : nome;
  result.operadorNome = request.operadorNome;
  co_return result;
}

}  // namespace velatto::sales
