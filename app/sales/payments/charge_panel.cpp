/*
 * Builds the JSON of the charge panel from one ChargeInputs bundle: cart rows, discount lines, the
 * card and PIX simulation, per-mode details and the finalize button's state. chargePanel assembles
 * the panel, and each anonymous helper produces one part of it, while finalizeState and
 * optionsJson are also public. Discount and due figures come from the precomputed totals in the
 * inputs. The cart rows and the lodging breakdown reread the draft. Most optional parts are sent
 * as JSON null rather than omitted.
 */
#include "app/sales/payments/charge_panel.h"

#include "app/sales/common/money.h"
#include "app/sales/common/permission_keys.h"
#include "app/sales/payments/payment_list.h"
#include "app/sales/payments/payment_methods.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace velatto::sales {

namespace {

// Sends null when a figure should not be shown, so the page can tell a hidden line from a zero
// one.
QJsonValue orNull(bool present, double value) {
  return present ? QJsonValue(value) : QJsonValue();
}

// Courtesy counts only in immediate charging. A link or quote made while the counter form is
// courtesy is not treated as a courtesy here.
bool isCourtesy(const ChargeInputs &in) {
  return in.data.rascunho.modo == ChargingMode::Imediato && in.data.formaBalcao == kCourtesy;
}

QJsonArray cartRows(const SaleDraft &draft) {
  QJsonArray rows;
  // A lodging cart lists one row per stay, with guests counted as adults plus children and the
  // taxed total as its amount.
  if (draft.isLodging()) {
    for (const auto &item : draft.hospedagem.itens) {
      rows.append(QJsonObject{{"tipo", "hospedagem"},
                              {"itemId", item.itemId},
                              {"nome", item.acomodacaoNome},
                              {"plano", item.planoNome},
                              {"hospedes", item.numAdultos + item.numCriancas},
                              {"total", item.valorReservaComImposto}});
    }
    return rows;
  }
  // Combos first, one row per group in the order of their first line.
  QStringList groups;
  // Combo groups are collected in the order of their first line, and each later yields exactly one
  // row however many lines it has.
  for (const auto &line : draft.itens) {
    if (line.combo && !groups.contains(line.combo->grupoId)) groups << line.combo->grupoId;
  }
  for (const auto &group : groups) {
    double sum = 0;
    QString name;
    int combos = 1;
    // The total sums every line of the group, while the name and the combo count come from its
    // last line. The default of 1 is always overwritten, since every collected group has at least
    // one line.
    for (const auto &line : draft.itens) {
      if (!line.combo || line.combo->grupoId != group) continue;
      sum += line.precoTotal;
      name = line.combo->comboNome;
      combos = line.combo->quantidadeCombos;
    }
    rows.append(QJsonObject{
        {"tipo", "combo"}, {"grupoId", group}, {"nome", name}, {"combos", combos}, {"total", sum}});
  }
  // Plain lines follow all combo rows, in cart order. A missing lot name is sent as null.
  for (const auto &line : draft.itens) {
    if (line.combo) continue;
    rows.append(QJsonObject{{"tipo", "linha"},
                            {"itemId", line.itemId},
                            {"nome", line.tipoIngressoNome},
                            {"quantidade", line.quantidade},
                            {"unitario", line.precoUnitario},
                            {"total", line.precoTotal},
                            {"lote", line.loteNome ? QJsonValue(*line.loteNome) : QJsonValue()}});
  }
  return rows;
}

// Counts what the customer sees as items: in lodging, each stay; otherwise, each plain line plus
// one per distinct combo group. For example, two plain lines and three lines of one combo make 3.
int itemCount(const SaleDraft &draft) {
  if (draft.isLodging()) return static_cast<int>(draft.hospedagem.itens.size());
  QSet<QString> groups;
  int lines = 0;
  for (const auto &line : draft.itens) {
    if (line.combo) {
      groups.insert(line.combo->grupoId);
    } else {
      ++lines;
    }
  }
  return lines + static_cast<int>(groups.size());
}

QJsonValue promotionJson(const std::optional<PaymentPromotion> &promotion) {
  if (!promotion) return QJsonValue();
  double percent = 0;
  // The percentage shown is the sum over all applied promotions, rounded to a whole number. The
  // name is only the first promotion's, and an empty or missing name becomes null.
  for (const auto &applied : promotion->promocoesAplicadas) percent += applied.percentual;
  const QString first = promotion->promocoesAplicadas.isEmpty()
                            ? QString()
                            : promotion->promocoesAplicadas.first().nome;
  return QJsonObject{{"nome", first.isEmpty() ? QJsonValue() : QJsonValue(first)},
                     {"percentual", std::round(percent)},
                     {"totalFinal", promotion->totalFinal},
                     {"desconto", promotion->descontoTotal}};
}

// The lodging breakdown: listed nights, taxes, card and PIX totals over the extra discount.
QJsonObject lodgingTotals(const ChargeInputs &in) {
  // The figures here are rebuilt from the stays rather than taken from the totals, except D,
  // because card and PIX need separate bases.
  const auto &draft = in.data.rascunho;
  double listed = 0;
  double afterPromotions = 0;
  double card = 0;
  double pixTotal = 0;
  bool acceptsCard = false;
  bool acceptsPix = false;
  for (const auto &item : draft.hospedagem.itens) {
    for (const auto &night : item.diarias) listed += night.valorOriginal.value_or(night.valor);
    afterPromotions += item.valorReservaSemImposto;
    card += item.valorReservaComImposto;
    // A stay without its own PIX price contributes its card total to the PIX total.
    pixTotal += item.valorReservaComImpostoPix.value_or(item.valorReservaComImposto);
    // A stay's form is its own plan form, else the plan's entry in planPaymentForms, else ambos.
    // Card is offered if any stay's form is other than pix, and PIX if any stay's form is other
    // than cartao, so an unknown form allows both.
    QString form = item.formaPagamentoPlano.value_or(QString());
    if (form.isEmpty() && item.planoTarifarioId)
      form = in.planPaymentForms.value(*item.planoTarifarioId);
    if (form.isEmpty()) form = QStringLiteral("ambos");
    acceptsCard = acceptsCard || form != u"pix";
    acceptsPix = acceptsPix || form != u"cartao";
  }
  // Only the discount beyond what promotions already took off the nightly rates is subtracted
  // again, from card and PIX alike. For example, listed 600 and 540 after promotions give 60
  // embedded, and D = 100 leaves 40 extra.
  const double embedded = std::max(0.0, listed - afterPromotions);
  const double extra = std::max(0.0, in.totals.totalDiscount - embedded);
  const double cardBase = std::max(0.0, card - extra);
  const double pixBase = std::max(0.0, pixTotal - extra);
  const bool passedOn = in.fees && in.fees->repassarTaxaCliente;
  // The PIX fee is added as a percentage of the PIX base only when fees are passed on: a base of
  // 1000 and taxaPix 1 give 1010.
  const double pixFee = passedOn ? in.fees->taxaPix : 0;
  QList<InstalmentOption> options;
  // Without fee settings no instalment options are built, so cartao is null and temOpcoes false.
  if (in.fees) options = instalmentOptions(cardBase, *in.fees, passedOn, true);
  // subtotal is the listed night value before promotions, and impostos is the taxed stay total
  // minus the untaxed total after promotions.
  return QJsonObject{
      {"subtotal", listed},
      {"impostos", card - afterPromotions},
      {"cartao",
       acceptsCard && !options.isEmpty() ? QJsonValue(optionsJson(options)) : QJsonValue()},
      {"pix", acceptsPix ? QJsonValue(pixBase + pixFee / 100 * pixBase) : QJsonValue()},
      {"temOpcoes", !options.isEmpty()}};
}

QJsonValue simulation(const ChargeInputs &in) {
  const auto &totals = in.totals;
  // Lodging, courtesy and missing fee settings all give a null simulation.
  if (in.data.rascunho.isLodging() || isCourtesy(in) || !in.fees) return QJsonValue();
  // Card options for the whole order start from the card promotion's final total when there is
  // one, else from the total due.
  const double base = in.card ? in.card->totalFinal : totals.totalDue;
  // An order with nothing due gets no card options, and with no PIX promotion either the
  // simulation is null.
  const auto whole = totals.totalDue > 0
                         ? instalmentOptions(base, *in.fees, in.fees->repassarTaxaCliente)
                         : QList<InstalmentOption>();
  if (whole.isEmpty() && !in.pix) return QJsonValue();
  QJsonObject out;
  // Tickets and add-ons are split into separate option lists only when there are add-ons. Both
  // lists are built with the pass-on flag false, whatever the fee setting says.
  if (totals.addons > 0) {
    const auto tickets = instalmentOptions(totals.tickets, *in.fees, false);
    const auto addons = instalmentOptions(totals.addons, *in.fees, false);
    if (!tickets.isEmpty())
      out.insert("ingressos",
                 QJsonObject{{"valor", totals.tickets}, {"opcoes", optionsJson(tickets)}});
    if (!addons.isEmpty())
      out.insert("adicionais",
                 QJsonObject{{"valor", totals.addons}, {"opcoes", optionsJson(addons)}});
  }
  // The PIX figure is the PIX promotion's final total when there is one, else the total due.
  out.insert("pedido", QJsonObject{{"pix", in.pix ? in.pix->totalFinal : totals.totalDue},
                                   {"promocaoPix", promotionJson(in.pix)},
                                   {"promocaoCartao", promotionJson(in.card)},
                                   {"cartao", whole.isEmpty() ? QJsonValue()
                                                              : QJsonValue(optionsJson(whole))}});
  return out;
}

QJsonObject paymentsJson(const ChargeInputs &in) {
  const auto &payments = in.data.pagamentos;
  QJsonArray list;
  int approved = 0;
  for (const auto &payment : payments) {
    // A form that is not among the known methods shows its raw id as its label.
    const auto method = paymentMethod(payment.formaPagamento);
    if (payment.status == u"aprovado") ++approved;
    list.append(QJsonObject{
        {"id", payment.id},
        {"forma", payment.formaPagamento},
        {"rotulo", method ? method->listLabel : payment.formaPagamento},
        {"valor", payment.valor},
        {"parcelas", payment.parcelas},
        {"pagador", payment.pagadorNome ? QJsonValue(*payment.pagadorNome) : QJsonValue()},
        {"codigo",
         payment.codigoAutorizacao ? QJsonValue(*payment.codigoAutorizacao) : QJsonValue()},
        {"status", payment.status},
        {"terminal",
         payment.pagamentoTerminalId.has_value() || payment.pedidoTerminalId.has_value()},
        {"removivel", payment.status != u"processando" && !in.finalizing},
        {"verificavel", payment.status == u"processando"}});
  }
  const auto method = paymentMethod(in.data.formaBalcao);
  // Terminal buttons need both a terminal form and a configured terminal. Otherwise only the
  // manual button is offered.
  const bool terminal = method && method->terminal() && in.terminalConfigured;
  QJsonObject buttons;
  // No buttons are sent once nothing remains to pay.
  if (in.totals.remaining > 0) {
    if (terminal) {
      // The terminal button is kept but disabled while a charge is under way or one is unsettled.
      buttons.insert("terminal", !in.charging && !in.unsettledCharge);
      buttons.insert("manual", QStringLiteral("Pagar Manual"));
    } else {
      buttons.insert("manual", in.data.formaBalcao == kCash
                                   ? QStringLiteral("Receber em Dinheiro")
                                   : QStringLiteral("Registrar Pagamento"));
    }
  }
  return QJsonObject{{"lista", list},
                     {"pago", in.totals.paid},
                     {"falta", in.totals.remaining},
                     {"aprovados", approved},
                     {"botoes", buttons}};
}

// What the customer receives with a quote; without items the article stands in for the count.
QString quoteText(const SaleDraft &draft) {
  if (draft.isLodging()) {
    const auto n = draft.hospedagem.itens.size();
    return QStringLiteral(
               "O cliente recebe o link com %1 acomodação(ões). Preço congelado até "
               "expirar. Sem bloqueio de estoque — a reserva só é criada quando o "
               "cliente clicar em \"Reservar Agora\".")
        .arg(n > 0 ? QString::number(n) : QStringLiteral("as"));
  }
  // Outside lodging the count is of cart lines, not tickets: two lines of 3 tickets each read as
  // 2.
  const auto n = draft.itens.size();
  return QStringLiteral(
             "O cliente recebe o link com %1 ingresso(s). Preço congelado até expirar. "
             "Sem bloqueio de estoque — o pedido só é criado quando o cliente clicar "
             "em \"Comprar Agora\".")
      .arg(n > 0 ? QString::number(n) : QStringLiteral("os"));
}

QJsonObject detailsJson(const ChargeInputs &in) {
  const auto &draft = in.data.rascunho;
  QJsonObject details;
  // Without a chosen mode the details stay an empty object.
  if (!draft.modo) return details;
  switch (*draft.modo) {
    case ChargingMode::Imediato: {
      QJsonArray methods;
      for (const auto &method : paymentMethods()) {
        // The courtesy method is listed only to operators holding the courtesy permission.
        if (method.id == kCourtesy && !in.permissions.hasPermission(keys::kCourtesy)) continue;
        methods.append(QJsonObject{{"id", method.id}, {"rotulo", method.label}});
      }
      details.insert("modo", "imediato");
      details.insert("formas", methods);
      details.insert("forma", in.data.formaBalcao);
      // With courtesy chosen, the payment list is replaced by the reason and the limit. The limit
      // reads 0 when the operator has none, and such an operator is never over it.
      if (in.data.formaBalcao == kCourtesy) {
        const auto limit = in.permissions.limiteCortesiaValor;
        details.insert("cortesia", QJsonObject{{"motivo", in.courtesyReason.snapshot()},
                                               {"acimaLimite", in.totals.courtesyOverLimit},
                                               {"limite", limit ? *limit : 0.0}});
      } else {
        details.insert("pagamentos", paymentsJson(in));
      }
      break;
    }
    case ChargingMode::Link:
      details.insert("modo", "link");
      details.insert("validade", draft.validadeLinkHoras);
      details.insert("texto",
                     QStringLiteral("O cliente recebe o link de pagamento e paga por PIX ou "
                                    "cartão (até 12x)."));
      break;
    case ChargingMode::Cotacao:
      details.insert("modo", "cotacao");
      details.insert("validade", draft.validadeCotacaoHoras);
      details.insert("texto", quoteText(draft));
      break;
  }
  return details;
}

}  // namespace

// Options keep the given order, each carrying its count, instalment value, total and interest-free
// flag.
QJsonArray optionsJson(const QList<InstalmentOption> &options) {
  QJsonArray out;
  for (const auto &option : options) {
    out.append(QJsonObject{{"n", option.n},
                           {"valorParcela", option.valorParcela},
                           {"total", option.total},
                           {"semJuros", option.semJuros}});
  }
  return out;
}

FinalizeState finalizeState(const ChargeInputs &in) {
  const auto &draft = in.data.rascunho;
  const auto &can = in.permissions;
  const auto &totals = in.totals;
  FinalizeState state;
  const bool courtesy = isCourtesy(in);
  // The label follows the mode first, then courtesy. With no mode the immediate-sale label is
  // still built, though the button is hidden then. Only an ordinary immediate sale shows the
  // amount due.
  if (draft.modo == ChargingMode::Cotacao) {
    state.label = QStringLiteral("Gerar cotação");
  } else if (draft.modo == ChargingMode::Link) {
    state.label = QStringLiteral("Gerar link e enviar");
  } else if (courtesy) {
    state.label = QStringLiteral("Emitir cortesia");
  } else {
    state.label = QStringLiteral("Concluir venda · ") + money::formatCurrency(totals.totalDue);
  }
  // The empty-cart note is set before the unsettled-charge note, so it takes precedence.
  if (!draft.hasProducts()) {
    state.note = draft.isLodging()
                     ? QStringLiteral("Adicione uma reserva para habilitar a cobrança.")
                     : QStringLiteral("Adicione ingressos para habilitar a cobrança.");
  }
  bool ok = !in.finalizing && can.hasPermission(keys::kCreate);
  // Any discount needs the discount permission, whatever its source. So a discount made only of
  // promotions or a coupon still disables the button for an operator without it, and the manual
  // part must also stay within its limit.
  ok = ok && !(totals.totalDiscount > 0 &&
               (!can.hasPermission(keys::kApplyDiscount) || totals.manualOverLimit));
  ok = ok && draft.cliente.has_value();
  // When any product kind has been sold, the draft must carry a chosen product kind.
  ok = ok && (!in.soldKinds.any() || draft.tipoProduto != ProductKind::None);
  ok = ok && draft.hasProducts();
  if (draft.isLodging()) {
    ok = ok && draft.hospedagem.checkin && draft.hospedagem.checkout;
  } else {
    // Outside lodging every participant must be complete. Lodging instead needs both check-in and
    // check-out.
    ok = ok && in.participantsComplete == in.participantsTotal;
  }
  ok = ok && draft.modo.has_value();
  if (draft.modo == ChargingMode::Imediato) {
    ok = ok && can.hasPermission(keys::kChargeNow);
    if (courtesy) {
      ok = ok && can.hasPermission(keys::kCourtesy) && !totals.courtesyOverLimit &&
           !in.data.motivoCortesia.trimmed().isEmpty();
    } else {
      // An immediate non-courtesy sale needs the registered payments to cover the total due. A
      // courtesy sale instead needs its permission, a non-blank reason and a subtotal within the
      // courtesy limit.
      ok = ok && paymentsCover(in.data.pagamentos, totals.totalDue);
    }
  } else if (draft.modo) {
    // Link and quote need the payment-link permission in place of the charging one.
    ok = ok && can.hasPermission(keys::kPaymentLink);
  }
  // A price that is still being computed, or money whose fate is unknown, is not concluded.
  ok = ok && !in.promotionsPending && !in.unsettledCharge;
  // This note appears only when no empty-cart note was set.
  if (in.unsettledCharge && state.note.isEmpty())
    state.note = QStringLiteral("Há um pagamento no terminal sem confirmação.");
  state.enabled = ok;
  return state;
}

QJsonObject chargePanel(const ChargeInputs &in) {
  const auto &draft = in.data.rascunho;
  const auto &totals = in.totals;
  const bool lodging = draft.isLodging();
  const bool courtesy = isCourtesy(in);
  const auto rows = cartRows(draft);
  const auto finalize = finalizeState(in);
  // limpar reflects the cart of the current kind. The discount box is hidden whenever the counter
  // form is courtesy, in any mode, and the total shown for a courtesy is 0. desconsiderada shows
  // the offered automatic discount that a positive Substituir manual discount set aside.
  QJsonObject panel{
      {"hospedagem", lodging},
      {"limpar", !lodging ? !draft.itens.isEmpty() : !draft.hospedagem.itens.isEmpty()},
      {"podeAlterar", !in.finalizing},
      {"itens", rows},
      {"contagem", itemCount(draft)},
      {"pessoas", lodging ? QJsonValue()
                          : QJsonValue(QJsonObject{{"completas", in.participantsComplete},
                                                   {"total", in.participantsTotal}})},
      {"subtotal", totals.subtotal},
      {"adicionais", orNull(!lodging && totals.addons > 0, totals.addons)},
      {"caixaDesconto", !lodging && totals.subtotal > 0 && in.data.formaBalcao != kCourtesy},
      {"promocaoHospedagem", lodging && totals.subtotal > 0 && totals.automaticOffered > 0},
      {"desconsiderada", orNull(totals.manualMode == DiscountMode::Substituir &&
                                    totals.manual > 0 && totals.automaticOffered > 0,
                                totals.automaticOffered)},
      {"promocoes", orNull(totals.automaticApplied > 0, totals.automaticApplied)},
      {"removido",
       orNull(draft.descontoAutoRemovido && totals.automaticOffered > 0, totals.automaticOffered)},
      {"cupom", totals.coupon > 0 && draft.cupomAplicado
                    ? QJsonValue(QJsonObject{{"codigo", draft.cupomAplicado->codigo},
                                             {"valor", totals.coupon}})
                    : QJsonValue()},
      {"manual", orNull(totals.manual > 0, totals.manual)},
      {"total", courtesy ? 0.0 : totals.totalDue},
      {"simulacao", simulation(in)},
      {"detalhes", detailsJson(in)},
      {"concluir",
       QJsonObject{{"mostrar", draft.modo.has_value()},
                   {"rotulo", finalize.label},
                   {"habilitado", finalize.enabled},
                   {"processando", in.finalizing},
                   {"nota", finalize.note.isEmpty() ? QJsonValue() : QJsonValue(finalize.note)}}}};
  // The lodging breakdown is added only for lodging, under its own key.
  if (lodging) panel.insert("totaisHospedagem", lodgingTotals(in));
  // Emptiness is judged on the stays in lodging and on the built rows otherwise.
  if (draft.isLodging() ? draft.hospedagem.itens.isEmpty() : rows.isEmpty()) {
    panel.insert("vazio", lodging ? QStringLiteral("Nenhuma reserva no carrinho.")
                                  : QStringLiteral("Nenhum item no carrinho."));
  }
  return panel;
}

}  // namespace velatto::sales
