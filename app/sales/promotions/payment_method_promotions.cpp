/*
 * Works out percentage discounts for paying by PIX or credit card from the rows the backend
 * returns for a tenant, payment method and ticket types. Rows are parsed into structs, ordered by
 * priority, and reduced to one result whose total percentage is at most 100. compute gives one
 * method and falls back to no discount on failure; simulate asks for both methods and keeps only
 * those that take something off, or reports failure if either call fails.
 */
#include "app/sales/promotions/payment_method_promotions.h"

#include <algorithm>
#include <cmath>

namespace velatto::sales {

namespace {

// Accepts a JSON number or a numeric string; anything else, or a non-finite value, counts as 0,
// and the result is clamped to 0–100, so "150" counts as 100.
double percentageOf(const QJsonValue &value) {
  double number = 0;
  if (value.isDouble()) {
    number = value.toDouble();
  } else if (value.isString()) {
    bool ok = false;
    number = value.toString().toDouble(&ok);
    if (!ok) number = 0;
  }
  if (!std::isfinite(number)) return 0;
  return std::clamp(number, 0.0, 100.0);
}

// The no-discount result: nothing off, final total equal to the given total.
PaymentMethodResult zero(double total) {
  return PaymentMethodResult{0, total, {}};
}

}  // namespace

PaymentMethodResult paymentMethodDiscount(QList<PaymentPromotionRow> rows, double total) {
  if (rows.isEmpty() || total <= 0) return zero(total);
  // Stable, so rows of equal priority keep the backend's order, which decides the single row kept
  // when any row is non-cumulative.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto &a, const auto &b) { return a.prioridade < b.prioridade; });
  const bool anyNonCumulative =
      std::any_of(rows.cbegin(), rows.cend(), [](const auto &row) { return !row.acumulavel; });
  // With a non-cumulative row only the first row counts, whether or not it stacks itself.
  if (anyNonCumulative) rows = rows.mid(0, 1);
  PaymentMethodResult result;
  double sum = 0;
  for (const auto &row : rows) {
    const double percentage = percentageOf(row.descontoPercentual);
    sum += percentage;
    // Each entry's value is its own percentage of the full total: 10% and 15% on 200 give entries
    // of 20 and 30, a discount of 50 and a final 150.
    result.promocoesAplicadas.append(
        PaymentPromotionEntry{row.promocaoId, row.nome, percentage, percentage / 100 * total});
  }
  const double percentage = std::min(sum, 100.0);
  result.descontoTotal = std::min(total, total * percentage / 100);
  result.totalFinal = total - result.descontoTotal;
  return result;
}

QList<PaymentPromotionRow> paymentPromotionRows(const QJsonArray &rows) {
  QList<PaymentPromotionRow> list;
  for (const auto &value : rows) {
    const QJsonObject row = value.toObject();
    // Missing fields default to empty text, priority 0 and not cumulative; the percentage is kept
    // raw for percentageOf.
    list.append(PaymentPromotionRow{
        row.value("promocao_id").toString(), row.value("nome").toString(),
        row.value("prioridade").toDouble(), row.value("acumulavel").toBool(false),
        row.value("desconto_percentual")});
  }
  return list;
}

QJsonObject toJson(const PaymentMethodResult &result) {
  QJsonArray entries;
  for (const auto &entry : result.promocoesAplicadas) {
    entries.append(QJsonObject{{"id", entry.id},
                               {"nome", entry.nome},
                               {"percentual", entry.percentual},
                               {"valor", entry.valor}});
  }
  return QJsonObject{{"descontoTotal", result.descontoTotal},
                     {"totalFinal", result.totalFinal},
                     {"promocoesAplicadas", entries}};
}

QJsonObject toJson(const PaymentSimulation &simulation) {
  const auto one = [](const std::optional<PaymentMethodResult> &result) {
    return result ? QJsonValue(toJson(*result)) : QJsonValue(QJsonValue::Null);
  };
  return QJsonObject{{"pix", one(simulation.pix)}, {"cartao", one(simulation.cartao)}};
}

QCoro::Task<std::optional<PaymentMethodResult>> PaymentMethodPromotions::tryCompute(
    QString tenantId, QString method, QStringList ticketTypeIds, double total) {
  // These inputs give the zero result, not an empty value, so simulate treats them as a success;
  // the negated test also sends a NaN total here.
  if (tenantId.isEmpty() || ticketTypeIds.isEmpty() || !(total > 0)) co_return zero(total);
  backend::RpcCall call(
      QStringLiteral("get_promocoes_pagamento"),
      QJsonObject{{"p_tenant_id", tenantId},
                  {"p_forma_pagamento", method},
                  {"p_tipo_ingresso_ids", QJsonArray::fromStringList(ticketTypeIds)}});
  const auto reply = co_await backend_.client.rpc(std::move(call));
  // Only a failed call yields no value; a reply that is not an array gives no rows and so the zero
  // result.
  if (!reply) co_return std::nullopt;
  co_return paymentMethodDiscount(paymentPromotionRows(reply->toArray()), total);
}

QCoro::Task<PaymentMethodResult> PaymentMethodPromotions::compute(QString tenantId, QString method,
                                                                  QStringList ticketTypeIds,
                                                                  double total) {
  auto computing = tryCompute(tenantId, method, ticketTypeIds, total);
  const auto result = co_await std::move(computing);
  co_return result.value_or(zero(total));
}

QCoro::Task<std::optional<PaymentSimulation>> PaymentMethodPromotions::simulate(
    QString tenantId, QStringList ticketTypeIds, double total) {
  // Both method tasks are created before either is awaited.
  auto pixTask = tryCompute(tenantId, QStringLiteral("pix"), ticketTypeIds, total);
  auto cardTask = tryCompute(tenantId, QStringLiteral("credit_card"), ticketTypeIds, total);
  const auto pix = co_await std::move(pixTask);
  const auto card = co_await std::move(cardTask);
  // One failed method discards both results, so the summary never shows half a simulation.
  if (!pix || !card) co_return std::nullopt;
  PaymentSimulation simulation;
  if (pix->descontoTotal > 0) simulation.pix = *pix;
  if (card->descontoTotal > 0) simulation.cartao = *card;
  co_return simulation;
}

}  // namespace velatto::sales
