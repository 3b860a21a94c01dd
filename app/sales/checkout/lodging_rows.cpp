/*
 * Turns the lodging part of a sale draft into the JSON rows and texts the checkout writes or
 * sends. These are the amounts over all lines, the `pedidos` row, reservations, nights, payments,
 * link checkout lines, quote alternatives and audit descriptions. Each row builder takes ids from
 * the caller and indexes them by the line's or payment's position, so each id list must be at
 * least as long as the lines or payments it serves. Blank text is written as JSON null rather than
 * an empty string. Extra line data is read from each item's `outros` object, with defaults where
 * it is missing.
 */
#include "app/sales/checkout/lodging_rows.h"

#include "app/sales/common/money.h"
#include "app/sales/payments/payment_methods.h"

#include <algorithm>
#include <cmath>

namespace velatto::sales {

namespace {

// Trims before checking, so whitespace-only text becomes null and kept text loses its surrounding
// spaces.
QJsonValue textOrNull(const QString &text) {
  return text.trimmed().isEmpty() ? QJsonValue() : QJsonValue(text.trimmed());
}

// Anything that is not a string, including numbers and missing keys, becomes null.
QJsonValue textOrNull(const QJsonValue &value) {
  return value.isString() ? textOrNull(value.toString()) : QJsonValue();
}

// Only a missing key becomes an explicit null, so the key is still written; nulls and other values
// pass through unchanged.
QJsonValue valueOrNull(const QJsonValue &value) {
  return value.isUndefined() ? QJsonValue() : value;
}

// Only JSON numbers count; a numeric string also falls back.
double number(const QJsonValue &value, double fallback = 0) {
  return value.isDouble() ? value.toDouble() : fallback;
}

// The address and birth date of the main guest, kept only when something is filled in.
QJsonValue guestDetails(const QJsonObject &guest) {
  QJsonObject details;
  bool any = false;
  for (const char *key :
       {"data_nascimento", "cep", "rua", "numero", "complemento", "bairro", "cidade", "estado"}) {
    const QJsonValue value = textOrNull(guest.value(QLatin1String(key)));
    // Every key is written, as null when blank, so a kept object always has all eight keys.
    details.insert(QLatin1String(key), value);
    any = any || !value.isNull();
  }
  // Null when all eight are blank, so an unfilled address is not stored as an object full of
  // nulls.
  return any ? QJsonValue(details) : QJsonValue();
}

// Keeps only the digit characters, so "123.456.789-00" becomes "12345678900"; a non-string value
// gives an empty string.
QString digitsOrEmpty(const QJsonValue &value) {
  QString digits;
  for (const QChar c : value.toString()) {
    if (c.isDigit()) digits += c;
  }
  return digits;
}

}  // namespace

// The ratio scales the extra discount from the card price to the PIX price, and is 1 when W is 0
// to avoid dividing by zero. Example: X 90, W 100 and Y 10 give 90 − 10 × 0.9 = 81.
double LodgingAmounts::pixTotal() const {
  const double ratio = comImposto == 0 ? 1.0 : pixComImposto / comImposto;
  return std::max(pixComImposto - descontoExtra * ratio, 0.0);
}

// Example: one line with S 200, W 220, X 209 and two nights priced 100 each that were 120 before
// promotions gives O 240, E 40 and T 20. A discount D of 50 then leaves Y 10 and a total due of
// 210.
LodgingAmounts lodgingAmounts(const QList<LodgingItem> &items, double discount) {
  LodgingAmounts amounts;
  for (const auto &item : items) {
    amounts.semImposto += item.valorReservaSemImposto;
    amounts.comImposto += item.valorReservaComImposto;
    // A line without a PIX price counts at its card price.
    amounts.pixComImposto += item.valorReservaComImpostoPix.value_or(item.valorReservaComImposto);
    for (const auto &night : item.diarias)
      amounts.antesPromocoes += night.valorOriginal.value_or(night.valor);
  }
  // Clamped at 0, so nights priced above their originals never yield a negative promotion.
  amounts.promocaoEmbutida = std::max(0.0, amounts.antesPromocoes - amounts.semImposto);
  amounts.imposto = amounts.comImposto - amounts.semImposto;
  // The part of the discount already inside the nightly prices is not taken a second time; a
  // discount at or below E adds no extra discount.
  amounts.descontoExtra = std::max(0.0, discount - amounts.promocaoEmbutida);
  amounts.totalDue = std::max(amounts.comImposto - amounts.descontoExtra, 0.0);
  return amounts;
}

QString lodgingTypeId(const LodgingItem &item) {
  return item.outros.value("acomodacaoId").toString();
}

bool isCampingLine(const LodgingItem &item) {
  return item.outros.value("modalidade").toString() == u"camping";
}

int unitsTaken(const LodgingItem &item) {
  const auto value = item.outros.value("quantidadeConsumida");
  // Missing, non-numeric, zero or negative values all count as one unit.
  return value.isDouble() && value.toInt() > 0 ? value.toInt() : 1;
}

QList<int> childAges(const LodgingItem &item) {
  QList<int> ages;
  // Non-numeric ages read as 0.
  for (const auto &age : item.outros.value("idadesCriancas").toArray()) ages << age.toInt();
  return ages;
}

// A courtesy zeroes the fee, the total and the payment count, nulls the authorization codes and
// keeps status `pago`. Every other sale writes the amounts as computed, with subtotal O and
// discount E + Y.
QJsonObject lodgingCounterOrderRow(const OrderContext &context, const SaleDraft &draft,
                                   const LodgingAmounts &amounts,
                                   const QList<RegisteredPayment> &payments) {
  const auto customer = orderCustomer(draft);
  const bool courtesy = context.courtesy;
  return QJsonObject{
      {"id", context.orderId},
      {"tenant_id", context.tenantId},
      {"numero_pedido", context.numero},
      {"cliente_id", textOrNull(customer.id)},
      {"cliente_nome", customer.nome},
      {"cliente_email", customer.email},
      // A courtesy gives the whole stay: its discount is its subtotal (an order never discounts
      // more than its subtotal).
      {"subtotal", amounts.antesPromocoes},
      {"desconto",
       courtesy ? amounts.antesPromocoes : amounts.promocaoEmbutida + amounts.descontoExtra},
      {"taxa_paga", courtesy ? 0.0 : amounts.imposto},
      {"total", courtesy ? 0.0 : amounts.totalDue},
      {"status", QStringLiteral("pago")},
      {"origem", QStringLiteral("balcao")},
      {"modo_cobranca", courtesy ? kCourtesy : QStringLiteral("imediato")},
      {"forma_pagamento", orderPaymentMethod(context, payments)},
      {"pago_em", context.nowIso},
      {"codigo_autorizacao", courtesy ? QJsonValue() : authorizationCodes(payments)},
      {"motivo_cortesia", courtesy ? QJsonValue(context.courtesyReason) : QJsonValue()},
      {"vendedor_id", textOrNull(context.vendedorId)},
      {"qtd_pagamentos", courtesy ? 0 : int(payments.size())}};
}

// Writes both a card total and a PIX total, and the PIX one comes from pixTotal, so the two can
// differ. The order is pending, with no payment fields, and carries the link's expiry.
QJsonObject lodgingLinkOrderRow(const OrderContext &context, const SaleDraft &draft,
                                const LodgingAmounts &amounts, const QString &expiraEm) {
  const auto customer = orderCustomer(draft);
  return QJsonObject{{"id", context.orderId},
                     {"tenant_id", context.tenantId},
                     {"numero_pedido", context.numero},
                     {"cliente_id", textOrNull(customer.id)},
                     {"cliente_nome", customer.nome},
                     {"cliente_email", customer.email},
                     {"subtotal", amounts.antesPromocoes},
                     {"desconto", amounts.promocaoEmbutida + amounts.descontoExtra},
                     {"taxa_paga", amounts.imposto},
                     {"total", amounts.totalDue},
                     {"total_cartao", amounts.totalDue},
                     {"total_pix", amounts.pixTotal()},
                     {"status", QStringLiteral("pendente")},
                     {"origem", QStringLiteral("central")},
                     {"modo_cobranca", QStringLiteral("link")},
                     {"expira_em", expiraEm},
                     {"vendedor_id", textOrNull(context.vendedorId)}};
}

// Ids are taken by line position, so reservationIds needs one id per line in the draft's order.
// Every line shares the stay's check-in and check-out dates, which are written empty when unset.
QJsonArray reservationRows(const OrderContext &context, const SaleDraft &draft,
                           const QStringList &reservationIds, const QString &status) {
  QJsonArray rows;
  const auto &stay = draft.hospedagem;
  for (qsizetype i = 0; i < stay.itens.size(); ++i) {
    const auto &item = stay.itens.at(i);
    const QJsonObject guest = item.outros.value("hospede").toObject();
    // The guest's CPF is stored as digits only, and as null when none remain.
    const QString cpf = digitsOrEmpty(guest.value("cpf"));
    QJsonArray ages;
    for (const int age : childAges(item)) ages.append(age);
    // A line without a modality is written as `hospedagem`.
    const QString modality = item.outros.value("modalidade").toString();
    // Vacancies default to 1 when missing or non-numeric. The consumed quantity is written as
    // stored, null when missing, unlike unitsTaken's default of 1.
    rows.append(QJsonObject{
        {"id", reservationIds.at(i)},
        {"tenant_id", context.tenantId},
        {"pedido_id", context.orderId},
        {"modalidade", modality.isEmpty() ? QStringLiteral("hospedagem") : modality},
        {"num_vagas",
         item.outros.value("numVagas").isDouble() ? item.outros.value("numVagas") : QJsonValue(1)},
        {"quantidade_consumida", valueOrNull(item.outros.value("quantidadeConsumida"))},
        {"acomodacao_id", lodgingTypeId(item)},
        {"plano_tarifario_id",
         item.planoTarifarioId ? QJsonValue(*item.planoTarifarioId) : QJsonValue()},
        {"data_checkin", stay.checkin.value_or(QString())},
        {"data_checkout", stay.checkout.value_or(QString())},
        {"num_adultos", item.numAdultos},
        {"num_criancas", item.numCriancas},
        {"idades_criancas", ages.isEmpty() ? QJsonValue() : QJsonValue(ages)},
        {"valor_total", item.valorReservaComImposto},
        {"status", status},
        {"hospede_nome", textOrNull(guest.value("nome"))},
        {"hospede_cpf", cpf.isEmpty() ? QJsonValue() : QJsonValue(cpf)},
        {"hospede_email", textOrNull(guest.value("email"))},
        {"hospede_telefone", textOrNull(guest.value("telefone"))},
        {"hospede_dados", guestDetails(guest)},
        {"observacoes", textOrNull(item.outros.value("observacoes"))}});
  }
  return rows;
}

// One row per night across all lines, tied to the reservation id at the same position. Lines
// without nights add nothing, so the result can be empty, and an empty promotion id is written as
// null.
QJsonArray nightRows(const SaleDraft &draft, const QStringList &reservationIds) {
  QJsonArray rows;
  const auto &items = draft.hospedagem.itens;
  for (qsizetype i = 0; i < items.size(); ++i) {
    for (const auto &night : items.at(i).diarias) {
      rows.append(QJsonObject{{"reserva_id", reservationIds.at(i)},
                              {"data", night.data},
                              {"valor_diaria", night.valor},
                              {"temporada_id", textOrNull(night.outros.value("temporadaId"))},
                              {"promocao_id", night.promocaoId && !night.promocaoId->isEmpty()
                                                  ? QJsonValue(*night.promocaoId)
                                                  : QJsonValue()}});
    }
  }
  return rows;
}

// Payment ids match payments by position. An empty method is written as `desconhecido`, an empty
// authorization code and non-positive installments as null, and change is always null. Every row
// is approved at the context's instant.
QJsonArray lodgingPaymentRows(const OrderContext &context, const QList<RegisteredPayment> &payments,
                              const QStringList &paymentIds) {
  QJsonArray rows;
  for (qsizetype i = 0; i < payments.size(); ++i) {
    const auto &payment = payments.at(i);
    rows.append(QJsonObject{
        {"id", paymentIds.at(i)},
        {"tenant_id", context.tenantId},
        {"pedido_id", context.orderId},
        {"forma_pagamento", payment.formaPagamento.isEmpty() ? QStringLiteral("desconhecido")
                                                             : payment.formaPagamento},
        {"valor", payment.valor},
        {"codigo_autorizacao", payment.codigoAutorizacao && !payment.codigoAutorizacao->isEmpty()
                                   ? QJsonValue(*payment.codigoAutorizacao)
                                   : QJsonValue()},
        {"parcelas", payment.parcelas > 0 ? QJsonValue(payment.parcelas) : QJsonValue()},
        {"troco", QJsonValue()},
        {"status", QStringLiteral("aprovado")},
        {"pago_em", context.nowIso}});
  }
  return rows;
}

// Example: forms ["pix", "ambos"] drop the cards and leave only pix, while ["pix", "cartao"] drop
// both. Any other form value changes nothing.
QStringList lodgingCheckoutMethods(const QStringList &planPaymentForms) {
  bool cards = true;
  bool pix = true;
  for (const auto &form : planPaymentForms) {
    if (form == u"pix") cards = false;
    if (form == u"cartao") pix = false;
  }
  // Plans that exclude each other would leave no method, so the checkout offers every method
  // instead of none.
  if (!cards && !pix) cards = pix = true;
  QStringList methods;
  if (cards) methods << QStringLiteral("credit_card") << QStringLiteral("debit_card");
  if (pix) methods << QStringLiteral("pix");
  return methods;
}

// The number in parentheses is the line's night count. Each line is sold once, at its card price
// converted with money::toCentavos.
QJsonArray lodgingLinkItems(const QList<LodgingItem> &items) {
  QJsonArray lines;
  for (const auto &item : items) {
    lines.append(QJsonObject{{"name", QStringLiteral("%1 — %2 (%3x)")
                                          .arg(item.acomodacaoNome, item.planoNome)
                                          .arg(item.diarias.size())},
                             {"amount", money::toCentavos(item.valorReservaComImposto)},
                             {"quantity", 1}});
  }
  return lines;
}

// Each alternative carries a snapshot of its nights and these defaults: the PIX price falls back
// to the card price, missing percentages to 0 and the plan's payment form to `ambos`. Unlike
// nightRows, the season id is copied as stored and an empty promotion id is kept.
QJsonArray lodgingQuoteItems(const QList<LodgingItem> &items) {
  QJsonArray lines;
  for (const auto &item : items) {
    QJsonArray nights;
    for (const auto &night : item.diarias) {
      nights.append(QJsonObject{
          {"data", night.data},
          {"valor", night.valor},
          {"temporada_id", valueOrNull(night.outros.value("temporadaId"))},
          {"promocao_id", night.promocaoId ? QJsonValue(*night.promocaoId) : QJsonValue()}});
    }
    lines.append(QJsonObject{
        {"acomodacao_id", lodgingTypeId(item)},
        {"plano_tarifario_id",
         item.planoTarifarioId ? QJsonValue(*item.planoTarifarioId) : QJsonValue()},
        {"valor_reserva_sem_imposto", item.valorReservaSemImposto},
        {"valor_reserva_com_imposto", item.valorReservaComImposto},
        {"valor_reserva_com_imposto_pix",
         item.valorReservaComImpostoPix.value_or(item.valorReservaComImposto)},
        {"taxa_imposto_percentual", number(item.outros.value("taxaImpostoPercentual"))},
        {"desconto_pix_percentual", number(item.outros.value("descontoPixPercentual"))},
        {"forma_pagamento_plano", item.formaPagamentoPlano.value_or(QStringLiteral("ambos"))},
        {"diarias_snapshot", nights},
        {"observacoes_item", textOrNull(item.outros.value("observacoes"))}});
  }
  return lines;
}

// The currency text comes from money::formatCurrency, and the reservation count is passed in, not
// read from the draft.
QString lodgingSaleDescription(const QString &numero, const QString &cliente, int reservations,
                               double total) {
  return QStringLiteral("Venda (balcão) hospedagem: Pedido #%1 · %2 · %3 reserva(s) · %4")
      .arg(numero, cliente)
      .arg(reservations)
      .arg(money::formatCurrency(total));
}

// The courtesy text names its reason instead of an amount, since the courtesy charges nothing.
QString lodgingCourtesyDescription(const QString &numero, const QString &cliente,
                                   const QString &motivo) {
  return QStringLiteral("Cortesia (hospedagem): Pedido #%1 · %2 · motivo: %3")
      .arg(numero, cliente, motivo);
}

// Same layout as the counter sale's text, with the total the link will charge.
QString lodgingLinkDescription(const QString &numero, const QString &cliente, int reservations,
                               double total) {
  return QStringLiteral("Link de pagamento (hospedagem): Pedido #%1 · %2 · %3 reserva(s) · %4")
      .arg(numero, cliente)
      .arg(reservations)
      .arg(money::formatCurrency(total));
}

}  // namespace velatto::sales
