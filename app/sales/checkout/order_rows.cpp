/*
 * Turns a sale draft and its context into the JSON rows a checkout writes: the `pedidos` row for a
 * counter sale, courtesy or payment link, the `itens_pedido` rows, the `pessoas_ingresso` rows,
 * the stock lines, the promotion gifts and the audit entry. Each function only reads its inputs.
 * Ids and codes come from the caller. Item rows and participant rows both walk `draft.itens` in
 * cart order. Participant rows take ids and codes by a running position across all lines, so those
 * lists must be built in the same order, with `participantCount` entries.
 */
#include "app/sales/checkout/order_rows.h"

#include "app/sales/addons/order_addons.h"
#include "app/sales/common/money.h"

#include <QSet>

#include <cmath>

namespace velatto::sales {

namespace {

// Used as both `modo_cobranca` and `forma_pagamento` for courtesies and for link orders whose
// discounts cover everything.
const QString kCourtesyMethod = QStringLiteral("cortesia");

// An empty string is written as JSON null, so optional columns get null rather than "".
QJsonValue textOrNull(const QString &text) {
  return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// An absent value and a present empty string both become null.
QJsonValue textOrNull(const std::optional<QString> &text) {
  return text ? textOrNull(*text) : QJsonValue();
}

// Rejects NaN, infinities and negatives. Zero is accepted, so a free line passes.
bool validAmount(double value) {
  return std::isfinite(value) && value >= 0;
}

// The participant of a line at an index, when the operator filled one in.
const Participant *participantAt(const SaleDraft &draft, const QString &itemId, int index) {
  for (const auto &person : draft.pessoas) {
    if (person.itemId == itemId && person.index == index) return &person;
  }
  return nullptr;
}

// Only a line with a table price counts. It is overridden when the charged unit price differs from
// that table price by `money::sameAmount`.
bool overridden(const TicketLine &line) {
  return line.precoOriginal && !money::sameAmount(*line.precoOriginal, line.precoUnitario);
}

}  // namespace

// Without a customer all three fields are empty: `cliente_id` is then written as null, while name
// and email are written as empty strings.
OrderCustomer orderCustomer(const SaleDraft &draft) {
  if (!draft.cliente) return {};
  const auto &record = *draft.cliente;
  return {record.value("id").toString(),
          record.value("user_metadata").toObject().value("nome").toString(),
          record.value("email").toString()};
}

// One entry per applied promotion, in the order the promotion result lists them.
// `desconto_percentual` is null for promotions without a percentage.
QJsonArray appliedPromotionsColumn(const SaleDraft &draft) {
  QJsonArray list;
  if (!draft.resultadoPromocoes) return list;
  for (const auto &promotion : draft.resultadoPromocoes->promocoesAplicadas) {
    list.append(QJsonObject{
        {"promocao_id", promotion.promocaoId},
        {"promocao_nome", promotion.promocaoNome},
        {"tipo", promotion.tipo},
        {"desconto_valor", promotion.descontoValor},
        {"desconto_percentual",
         promotion.descontoPercentual ? QJsonValue(*promotion.descontoPercentual) : QJsonValue()}});
  }
  return list;
}

// A courtesy is written as paid with a total of 0 and the whole subtotal as its discount. It
// records no promotions, coupon, authorization codes or payment count. For example, a courtesy
// with subtotal 120 gives total 0, desconto 120 and qtd_pagamentos 0. Status is always "pago" and
// origin "balcao".
QJsonObject counterOrderRow(const OrderContext &context, const SaleDraft &draft,
                            const SaleTotals &totals, const QList<RegisteredPayment> &payments) {
  const auto customer = orderCustomer(draft);
  const bool courtesy = context.courtesy;
  const double automatic = totals.automaticApplied;
  const QJsonArray promotions = appliedPromotionsColumn(draft);
  // The coupon columns are filled only for a non-courtesy sale with a coupon applied.
  const bool withCoupon = !courtesy && draft.cupomAplicado.has_value();
  return QJsonObject{
      {"id", context.orderId},
      {"tenant_id", context.tenantId},
      {"numero_pedido", context.numero},
      {"cliente_id", textOrNull(customer.id)},
      {"cliente_nome", customer.nome},
      {"cliente_email", customer.email},
      {"total", courtesy ? 0.0 : totals.totalDue},
      {"subtotal", totals.subtotal},
      {"desconto", courtesy ? totals.subtotal : totals.recordedDiscount},
      {"desconto_promocao", !courtesy && automatic > 0 ? QJsonValue(automatic) : QJsonValue()},
      {"promocoes_aplicadas",
       !courtesy && automatic > 0 && !promotions.isEmpty() ? QJsonValue(promotions) : QJsonValue()},
      {"cupom_id", withCoupon ? textOrNull(draft.cupomAplicado->cupom_id) : QJsonValue()},
      {"cupom_codigo", withCoupon ? textOrNull(draft.cupomAplicado->codigo) : QJsonValue()},
      {"status", QStringLiteral("pago")},
      {"origem", QStringLiteral("balcao")},
      {"modo_cobranca", courtesy ? kCourtesyMethod : QStringLiteral("imediato")},
      {"forma_pagamento", orderPaymentMethod(context, payments)},
      {"pago_em", context.nowIso},
      {"codigo_autorizacao", courtesy ? QJsonValue() : authorizationCodes(payments)},
      {"motivo_cortesia", courtesy ? QJsonValue(context.courtesyReason) : QJsonValue()},
      {"vendedor_id", textOrNull(context.vendedorId)},
      {"qtd_pagamentos", courtesy ? 0 : int(payments.size())},
      {"conta_pagamento", context.contaPagamento}};
}

// A link order rounds subtotal and discount to cents here, but writes the automatic promotion
// discount as it comes. Origin is always "central".
QJsonObject linkOrderRow(const OrderContext &context, const SaleDraft &draft,
                         const SaleTotals &totals, const LinkAmounts &amounts) {
  const auto customer = orderCustomer(draft);
  const double automatic = totals.automaticApplied;
  const QJsonArray promotions = appliedPromotionsColumn(draft);
  const bool withCoupon = draft.cupomAplicado.has_value();
  QJsonObject row{
      {"id", context.orderId},
      {"tenant_id", context.tenantId},
      {"numero_pedido", context.numero},
      {"cliente_id", textOrNull(customer.id)},
      {"cliente_nome", customer.nome},
      {"cliente_email", customer.email},
      {"subtotal", money::roundToCents(totals.subtotal)},
      {"desconto", money::roundToCents(totals.recordedDiscount)},
      {"desconto_promocao", automatic > 0 ? QJsonValue(automatic) : QJsonValue()},
      {"cupom_id", withCoupon ? textOrNull(draft.cupomAplicado->cupom_id) : QJsonValue()},
      {"cupom_codigo", withCoupon ? textOrNull(draft.cupomAplicado->codigo) : QJsonValue()},
      {"origem", QStringLiteral("central")},
      {"vendedor_id", textOrNull(context.vendedorId)}};
  // Returns before `total_pix`, `total_cartao`, `expira_em` and `conta_pagamento` are set, so a
  // free link order has none of those columns.
  if (amounts.free) {
    // The discounts cover everything: a paid courtesy, with the promotions it came from.
    row.insert("total", 0.0);
    row.insert("total_pago", 0.0);
    row.insert("promocoes_aplicadas", promotions.isEmpty() ? QJsonValue() : QJsonValue(promotions));
    row.insert("status", QStringLiteral("pago"));
    row.insert("modo_cobranca", kCourtesyMethod);
    row.insert("forma_pagamento", kCourtesyMethod);
    row.insert("pago_em", context.nowIso);
    row.insert("motivo_cortesia", QStringLiteral("Desconto 100% (cupom/promoção)"));
    return row;
  }
  // The charged totals come from `amounts` as given. The order stays "pendente" until the link is
  // paid.
  row.insert("total", amounts.total);
  row.insert("total_pix", amounts.totalPix);
  row.insert("total_cartao", amounts.totalCartao);
  row.insert("promocoes_aplicadas",
             automatic > 0 && !promotions.isEmpty() ? QJsonValue(promotions) : QJsonValue());
  row.insert("status", QStringLiteral("pendente"));
  row.insert("modo_cobranca", QStringLiteral("link"));
  row.insert("expira_em", amounts.expiraEm);
  row.insert("conta_pagamento", context.contaPagamento);
  return row;
}

// A courtesy always wins. Otherwise the first payment's method is used even when there are
// several. The panel's choice is used only when there are no payments.
QString orderPaymentMethod(const OrderContext &context, const QList<RegisteredPayment> &payments) {
  if (context.courtesy) return kCourtesyMethod;
  return payments.isEmpty() ? context.chosenMethod : payments.first().formaPagamento;
}

// Payments with no code or an empty code are skipped. For example, codes "A1" and "B2" give "A1 |
// B2", and no codes at all gives null.
QJsonValue authorizationCodes(const QList<RegisteredPayment> &payments) {
  QStringList codes;
  for (const auto &payment : payments) {
    if (payment.codigoAutorizacao && !payment.codigoAutorizacao->isEmpty())
      codes << *payment.codigoAutorizacao;
  }
  return codes.isEmpty() ? QJsonValue() : QJsonValue(codes.join(QStringLiteral(" | ")));
}

// An empty lot name is treated like a missing one.
QString nameWithLot(const TicketLine &line) {
  if (line.loteNome && !line.loteNome->isEmpty())
    return line.tipoIngressoNome + QStringLiteral(" - ") + *line.loteNome;
  return line.tipoIngressoNome;
}

// A combo line uses the combo's name and the ticket type's name, and leaves the lot out.
QString itemName(const TicketLine &line) {
  if (line.combo) return line.combo->comboNome + QStringLiteral(" - ") + line.tipoIngressoNome;
  return nameWithLot(line);
}

// Checks lines in cart order and reports only the first bad line, with all of its problems. For
// example, quantity 0 and a negative unit price give "Item invalido (X): quantidade invalida,
// precoUnitario invalido". A nameless line is reported as "sem nome".
std::optional<QString> invalidLine(const SaleDraft &draft) {
  for (const auto &line : draft.itens) {
    QStringList problems;
    if (line.tipoIngressoId.isEmpty()) problems << QStringLiteral("tipoIngressoId ausente");
    if (line.quantidade < 1) problems << QStringLiteral("quantidade invalida");
    if (!validAmount(line.precoUnitario)) problems << QStringLiteral("precoUnitario invalido");
    if (!validAmount(line.precoTotal)) problems << QStringLiteral("precoTotal invalido");
    if (itemName(line).trimmed().isEmpty()) problems << QStringLiteral("nome_ingresso vazio");
    if (problems.isEmpty()) continue;
    const QString name =
        line.tipoIngressoNome.isEmpty() ? QStringLiteral("sem nome") : line.tipoIngressoNome;
    return QStringLiteral("Item invalido (%1): %2").arg(name, problems.join(QStringLiteral(", ")));
  }
  return std::nullopt;
}

QJsonArray itemRows(const OrderContext &context, const SaleDraft &draft, const QStringList &itemIds,
                    bool freeOrder) {
  // Any `tipo` outside this list is written as "dayuse".
  static const QStringList kKinds{QStringLiteral("dayuse"), QStringLiteral("evento"),
                                  QStringLiteral("dayuse_sem_data"), QStringLiteral("dia_unico"),
                                  QStringLiteral("evento_mesa")};
  QJsonArray rows;
  for (qsizetype i = 0; i < draft.itens.size(); ++i) {
    const auto &line = draft.itens.at(i);
    rows.append(QJsonObject{
        {"id", itemIds.value(i)},
        {"tenant_id", context.tenantId},
        {"pedido_id", context.orderId},
        {"tipo_ingresso_id", line.tipoIngressoId},
        {"disponibilidade_id", textOrNull(line.disponibilidadeId)},
        {"lote_id", textOrNull(line.loteId)},
        {"combo_id", line.combo ? textOrNull(line.combo->comboId) : QJsonValue()},
        {"combo_item_id", line.combo ? textOrNull(line.combo->comboItemId) : QJsonValue()},
        {"nome_ingresso", itemName(line)},
        {"tipo_ingresso", kKinds.contains(line.tipo) ? line.tipo : QStringLiteral("dayuse")},
        // A line without a day is for the workstation's calendar day, not the UTC one.
        {"data_uso", line.data.isEmpty() ? context.today : line.data},
        {"quantidade", line.quantidade},
        {"preco_unitario", line.precoUnitario},
        {"subtotal", line.precoTotal},
        {"preco_original",
         freeOrder ? QJsonValue(line.precoUnitario)
                   : (line.precoOriginal ? QJsonValue(*line.precoOriginal) : QJsonValue())},
        {"desconto_aplicado", freeOrder ? line.precoTotal : 0.0}});
  }
  return rows;
}

// Negative quantities count as zero. This matches the rows `participantRows` emits, since its
// inner loop runs `quantidade` times.
int participantCount(const SaleDraft &draft) {
  int count = 0;
  for (const auto &line : draft.itens) count += std::max(0, line.quantidade);
  return count;
}

// Single-code combo group ids, without duplicates, in order of first appearance in the cart.
QStringList singleCodeGroups(const SaleDraft &draft) {
  QStringList groups;
  for (const auto &line : draft.itens) {
    if (line.combo && line.combo->modoQrcode == QrMode::Unico &&
        !groups.contains(line.combo->grupoId))
      groups << line.combo->grupoId;
  }
  return groups;
}

QJsonArray participantRows(const OrderContext &context, const SaleDraft &draft,
                           const ParticipantRowsInput &input) {
  QJsonArray rows;
  // Runs across every line, not per line. It indexes `participantIds` and `codes` and numbers the
  // fallback names. For example, lines with quantities 2 and 1 use positions 0, 1 and 2, and an
  // unnamed third person on an optional-collection line becomes "Participante 3".
  int position = 0;
  QSet<QString> groupsWithHolder;
  for (qsizetype li = 0; li < draft.itens.size(); ++li) {
    const auto &line = draft.itens.at(li);
    const bool singleCode = line.combo && line.combo->modoQrcode == QrMode::Unico;
    for (int index = 0; index < line.quantidade; ++index) {
      const Participant *person = participantAt(draft, line.itemId, index);
      QString name = person ? person->nome.trimmed() : QString();
      // A blank or whitespace-only name falls back to "Convidado" when collection is mandatory,
      // otherwise to "Participante N" from the global position.
      if (name.isEmpty()) {
        name = line.modoColetaParticipantes == CollectionMode::Obrigatorio
                   ? QStringLiteral("Convidado")
                   : QStringLiteral("Participante ") + QString::number(position + 1);
      }
      QString cpf;
      if (person && person->cpf) {
        // Keeps only the digits, so "123.456.789-09" becomes "12345678909". A CPF with no digits
        // ends up empty and is written as null.
        for (const QChar c : *person->cpf) {
          if (c.isDigit()) cpf.append(c);
        }
      }
      QJsonObject extra;
      if (person) {
        for (auto it = person->camposAdicionais.cbegin(); it != person->camposAdicionais.cend();
             ++it)
          extra.insert(it.key(), it.value());
      }
      // The first participant written for each single-code group across the whole order is the
      // holder. Later members of that group are not, even on other lines.
      bool holder = false;
      if (singleCode && !groupsWithHolder.contains(line.combo->grupoId)) {
        groupsWithHolder.insert(line.combo->grupoId);
        holder = true;
      }
      rows.append(QJsonObject{
          {"id", input.participantIds.value(position)},
          {"tenant_id", context.tenantId},
          {"item_pedido_id", input.itemIds.value(li)},
          {"nome", name},
          {"cpf", textOrNull(cpf)},
          {"data_nascimento", person ? textOrNull(person->dataNascimento) : QJsonValue()},
          {"qr_code",
           input.codes.isEmpty() ? QJsonValue() : textOrNull(input.codes.value(position))},
          {"combo_qr_code",
           singleCode ? textOrNull(input.groupCodes.value(line.combo->grupoId)) : QJsonValue()},
          {"is_titular", holder},
          {"checkin_realizado", false},
          {"campos_adicionais", extra.isEmpty() ? QJsonValue() : QJsonValue(extra)}});
      ++position;
    }
  }
  return rows;
}

QJsonArray stockLines(const SaleDraft &draft) {
  QJsonArray lines;
  for (qsizetype i = 0; i < draft.itens.size(); ++i) {
    const auto &line = draft.itens.at(i);
    // Lines without an availability are skipped, but `posicao` keeps the cart index, so positions
    // can have gaps (for example 0 and 2).
    if (!line.disponibilidadeId || line.disponibilidadeId->isEmpty()) continue;
    // `QHash::value` gives a default-constructed record for a group with no forced-sale entry.
    const auto record = draft.overrides.value(ticketGroupKey(line));
    lines.append(QJsonObject{{"posicao", int(i)},
                             {"disponibilidade_id", *line.disponibilidadeId},
                             {"lote_id", textOrNull(line.loteId)},
                             {"quantidade", line.quantidade},
                             {"forcar_estoque", record.estoque},
                             {"forcar_encerramento", record.encerramento}});
  }
  return lines;
}

QJsonArray orderGifts(const SaleDraft &draft) {
  QJsonArray gifts;
  if (!draft.resultadoPromocoes) return gifts;
  for (const auto &gift : draft.resultadoPromocoes->brindes) {
    // Gifts with zero or negative quantity are dropped. `loteId` is always null.
    if (gift.quantidade <= 0) continue;
    gifts.append(QJsonObject{{"ingressoId", gift.ingressoId},
                             {"loteId", QJsonValue()},
                             {"quantidade", gift.quantidade},
                             {"promocaoId", gift.promocaoId},
                             {"promocaoNome", gift.promocaoNome},
                             {"ingressoNome", gift.ingressoNome},
                             {"isRetorno", gift.isRetorno}});
  }
  return gifts;
}

SaleAudit counterSaleAudit(const OrderContext &context, const SaleDraft &draft,
                           const SaleTotals &totals, bool discountAboveLimit) {
  const auto customer = orderCustomer(draft);
  const bool courtesy = context.courtesy;
  SaleAudit audit;
  // A courtesy's description carries the reason. A sale's description carries the formatted total
  // due.
  audit.description =
      courtesy ? QStringLiteral("Cortesia emitida: Pedido #%1 · %2 · motivo: %3")
                     .arg(context.numero, customer.nome, context.courtesyReason)
               : QStringLiteral("Venda (balcão) finalizada: Pedido #%1 · %2 · %3")
                     .arg(context.numero, customer.nome, money::formatCurrency(totals.totalDue));
  QJsonArray combos;
  for (const auto &sale : comboSales(draft)) {
    combos.append(QJsonObject{{"combo_id", sale.comboId},
                              {"combo_nome", sale.comboNome},
                              {"quantidade", sale.quantidade},
                              {"total", sale.total}});
  }
  QJsonArray overrides;
  for (const auto &line : draft.itens) {
    if (!overridden(line)) continue;
    overrides.append(QJsonObject{{"tipo_ingresso_id", line.tipoIngressoId},
                                 {"nome", line.tipoIngressoNome},
                                 {"preco_tabela", *line.precoOriginal},
                                 {"preco_cobrado", line.precoUnitario}});
  }
  // The same condition the counter order row uses for `promocoes_aplicadas`, so the audit count
  // matches what the order row records: zero for a courtesy or when no automatic discount was
  // applied.
  const bool promotionsRecorded =
      !courtesy && totals.automaticApplied > 0 && !appliedPromotionsColumn(draft).isEmpty();
  audit.metadata = QJsonObject{
      {"pedido_id", context.orderId},
      {"numero_pedido", context.numero},
      {"cliente_id", textOrNull(customer.id)},
      {"modo_cobranca", courtesy ? kCourtesyMethod : QStringLiteral("imediato")},
      {"forma_pagamento", context.chosenMethod},
      {"total", courtesy ? 0.0 : totals.totalDue},
      {"desconto_auto", courtesy ? 0.0 : totals.automaticApplied},
      {"desconto_cupom", courtesy ? 0.0 : totals.coupon},
      {"desconto_manual", courtesy ? 0.0 : totals.manual},
      {"cupom_codigo",
       !courtesy && draft.cupomAplicado ? QJsonValue(draft.cupomAplicado->codigo) : QJsonValue()},
      {"qtd_promocoes_aplicadas",
       promotionsRecorded ? int(appliedPromotionsColumn(draft).size()) : 0},
      {"desconto_acima_limite", discountAboveLimit && totals.manual > 0},
      {"combos", combos},
      {"precos_sobrescritos", overrides}};
  return audit;
}

QString forcedSaleDescription(const ForcedSaleRecord &record) {
  // With both flags set the text reads "...estoque esgotado + apos encerramento". With neither set
  // only the prefix remains.
  QString text = QStringLiteral("Override de venda no PDV: ");
  if (record.estoque) text += QStringLiteral("estoque esgotado");
  if (record.estoque && record.encerramento) text += QStringLiteral(" + ");
  if (record.encerramento) text += QStringLiteral("apos encerramento");
  return text;
}

}  // namespace velatto::sales
