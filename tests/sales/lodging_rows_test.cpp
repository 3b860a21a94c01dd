/*
 * Checks the pure builders that turn a stay draft's reservation lines into amounts and JSON rows,
 * with no backend involved. room(), stay() and context() build fixed inputs: rooms of two nights
 * with an optional nightly promotion and 10 % tax, a two-night draft around them, and an order
 * context that can be a courtesy. Each test feeds these to one family of builders. The families
 * are amounts; counter, courtesy and link order rows; reservation, night and payment rows; link
 * methods and checkout lines; and quote items.
 */
#include "app/sales/checkout/lodging_rows.h"

#include <gtest/gtest.h>
#include <QJsonArray>

// The rows and amounts of a stay order, from the draft's reservation lines alone.

using namespace velatto;
using namespace velatto::sales;

namespace {

// A room of two nights: `before` each night before the promotion, `after` once promoted; a 10 %
// tax on top.
LodgingItem room(const QString &type, double before, double after, const QString &form = "ambos") {
  LodgingItem item;
  item.itemId = "hosp-" + type;
  item.acomodacaoNome = "Suíte " + type;
  item.planoNome = "Flexível";
  item.planoTarifarioId = "plano-" + type;
  item.formaPagamentoPlano = form;
  item.numAdultos = 2;
  item.numCriancas = 1;
  for (const char *day : {"2026-12-20", "2026-12-21"}) {
    LodgingNight night;
    night.data = day;
    night.valor = after;
    // Promotion fields are set only when the price changed, so room(x, 100, 100) has nights
    // without valorOriginal or promocaoId.
    if (after != before) {
      night.valorOriginal = before;
      night.promocaoId = "promo-1";
    }
    night.outros = QJsonObject{{"temporadaId", "temporada-1"}};
    item.diarias.append(night);
  }
  // For room("a", 100, 90) this gives 180 without tax, 198 with it and 188.1 by PIX.
  item.valorReservaSemImposto = 2 * after;
  item.valorReservaComImposto = 2 * after * 1.1;
  item.valorReservaComImpostoPix = 2 * after * 1.1 * 0.95;
  // The padded name, punctuated CPF, empty phone and blank notes are there so the reservation test
  // can check how each is cleaned.
  item.outros = QJsonObject{{"acomodacaoId", "tipo-" + type},
                            {"idadesCriancas", QJsonArray{7}},
                            {"taxaImpostoPercentual", 10},
                            {"descontoPixPercentual", 5},
                            {"hospede", QJsonObject{{"nome", " Ana Lima "},
                                                    {"cpf", "123.456.789-09"},
                                                    {"email", "ana@example.com"},
                                                    {"telefone", ""},
                                                    {"cidade", "Caldas Novas"}}},
                            {"observacoes", "  "}};
  return item;
}

SaleDraft stay(QList<LodgingItem> items) {
  SaleDraft draft;
  draft.cliente = QJsonObject{
      {"id", "c1"}, {"email", "ana@example.com"}, {"user_metadata", QJsonObject{{"nome", "Ana"}}}};
  draft.hospedagem.checkin = "2026-12-20";
  draft.hospedagem.checkout = "2026-12-22";
  draft.hospedagem.itens = std::move(items);
  return draft;
}

OrderContext context(bool courtesy = false) {
  OrderContext c;
  c.tenantId = "t1";
  c.orderId = "o1";
  c.numero = "77";
  c.courtesy = courtesy;
  c.courtesyReason = "Parceria";
  c.chosenMethod = "dinheiro";
  c.nowIso = "2026-12-15T10:00:00.000Z";
  return c;
}

}  // namespace

TEST(LodgingAmounts, TheDiscountInsideTheNightsIsNotGivenTwice) {
  // R$ 500,00 with tax, a nightly promotion of R$ 50,00 and an order discount of R$ 80,00 that
  // includes it: R$ 30,00 more come off, R$ 470,00 are due.
  LodgingItem item;
  item.valorReservaSemImposto = 450;
  item.valorReservaComImposto = 500;
  LodgingNight night;
  night.valor = 450;
  night.valorOriginal = 500;
  item.diarias = {night};
  const auto amounts = lodgingAmounts({item}, 80);
  // The built-in promotion comes from the nights: 500 original minus 450 charged is 50.
  EXPECT_DOUBLE_EQ(amounts.promocaoEmbutida, 50);
  EXPECT_DOUBLE_EQ(amounts.descontoExtra, 30);
  EXPECT_DOUBLE_EQ(amounts.totalDue, 470);
  // Here the tax equals the with-tax value minus the without-tax value, 500 - 450.
  EXPECT_DOUBLE_EQ(amounts.imposto, 50);
  // PIX keeps its own proportion of the extra discount; nothing goes below zero.
  item.valorReservaComImpostoPix = 400;
  // 0.8 is the PIX share of the with-tax value, 400 / 500, so PIX takes 24 of the 30 extra.
  EXPECT_DOUBLE_EQ(lodgingAmounts({item}, 80).pixTotal(), 400 - 30 * 0.8);
  // A discount above the total clamps both totals at zero.
  EXPECT_DOUBLE_EQ(lodgingAmounts({item}, 2000).totalDue, 0);
  EXPECT_DOUBLE_EQ(lodgingAmounts({item}, 2000).pixTotal(), 0);
  EXPECT_DOUBLE_EQ(lodgingAmounts({}, 0).pixTotal(), 0);
}

TEST(LodgingOrderRows, CounterCourtesyAndLink) {
  // Room a carries a promotion of 10 a night; room b has none.
  const auto draft = stay({room("a", 100, 90), room("b", 200, 200)});
  const auto amounts = lodgingAmounts(draft.hospedagem.itens, 20);
  RegisteredPayment card;
  card.formaPagamento = "cartao_credito";
  card.valor = 100;
  card.codigoAutorizacao = "A1";
  RegisteredPayment cash;
  cash.formaPagamento = "dinheiro";
  cash.valor = amounts.totalDue - 100;
  const auto sale = lodgingCounterOrderRow(context(), draft, amounts, {card, cash});
  // Nights before promotion: 2 × 100 plus 2 × 200.
  EXPECT_DOUBLE_EQ(sale.value("subtotal").toDouble(), 600);  // before promotions
  // The 20 order discount here is entirely the built-in promotion, 2 × (100 - 90), so the extra
  // part is 0.
  EXPECT_DOUBLE_EQ(sale.value("desconto").toDouble(), 20);   // E + Y
  EXPECT_DOUBLE_EQ(sale.value("taxa_paga").toDouble(), amounts.imposto);
  // The method and authorization code come from the first payment, and the count comes from all of
  // them.
  EXPECT_EQ(sale.value("forma_pagamento").toString(), "cartao_credito");
  EXPECT_EQ(sale.value("codigo_autorizacao").toString(), "A1");
  EXPECT_EQ(sale.value("qtd_pagamentos").toInt(), 2);
  EXPECT_EQ(sale.value("modo_cobranca").toString(), "imediato");

  // A courtesy discounts the whole sum before promotions; nothing is due.
  const auto courtesy = lodgingCounterOrderRow(context(true), draft, amounts, {});
  EXPECT_DOUBLE_EQ(courtesy.value("subtotal").toDouble(), 600);
  EXPECT_DOUBLE_EQ(courtesy.value("desconto").toDouble(), 600);
  EXPECT_DOUBLE_EQ(courtesy.value("total").toDouble(), 0);
  EXPECT_EQ(courtesy.value("forma_pagamento").toString(), "cortesia");
  EXPECT_EQ(courtesy.value("motivo_cortesia").toString(), "Parceria");
  EXPECT_EQ(courtesy.value("qtd_pagamentos").toInt(), 0);

  // The link row leaves the method open and offers both the card total and the PIX total.
  const auto link = lodgingLinkOrderRow(context(), draft, amounts, "2026-12-16T10:00:00.000Z");
  EXPECT_EQ(link.value("status").toString(), "pendente");
  EXPECT_EQ(link.value("origem").toString(), "central");
  EXPECT_DOUBLE_EQ(link.value("total_cartao").toDouble(), amounts.totalDue);
  EXPECT_DOUBLE_EQ(link.value("total_pix").toDouble(), amounts.pixTotal());
  EXPECT_FALSE(link.contains("forma_pagamento"));
}

TEST(LodgingOrderRows, ReservationsNightsAndPayments) {
  const auto draft = stay({room("a", 100, 90)});
  const auto reservations = reservationRows(context(), draft, {"r1"}, "confirmada");
  ASSERT_EQ(reservations.size(), 1);
  const auto row = reservations.first().toObject();
  EXPECT_EQ(row.value("id").toString(), "r1");
  EXPECT_EQ(row.value("modalidade").toString(), "hospedagem");
  EXPECT_EQ(row.value("acomodacao_id").toString(), "tipo-a");
  EXPECT_EQ(row.value("data_checkout").toString(), "2026-12-22");
  EXPECT_EQ(row.value("idades_criancas").toArray(), QJsonArray{7});
  // The name is trimmed, the CPF is reduced to digits, and the empty phone and blank notes become
  // null.
  EXPECT_EQ(row.value("hospede_nome").toString(), "Ana Lima");
  EXPECT_EQ(row.value("hospede_cpf").toString(), "12345678909");
  EXPECT_TRUE(row.value("hospede_telefone").isNull());
  EXPECT_TRUE(row.value("observacoes").isNull());
  const auto details = row.value("hospede_dados").toObject();
  // Guest details keep what was given and leave absent address fields null.
  EXPECT_EQ(details.value("cidade").toString(), "Caldas Novas");
  EXPECT_TRUE(details.value("rua").isNull());
  EXPECT_EQ(row.value("status").toString(), "confirmada");

  // Without any address or birth date the guest's details are null.
  auto bare = room("b", 100, 100);
  bare.outros.insert("hospede", QJsonObject{{"nome", "Bia"}});
  EXPECT_TRUE(reservationRows(context(), stay({bare}), {"r2"}, "pendente")
                  .first()
                  .toObject()
                  .value("hospede_dados")
                  .isNull());

  // One row per night of each reservation, with the season and promotion copied out of the night.
  const auto nights = nightRows(draft, {"r1"});
  ASSERT_EQ(nights.size(), 2);
  EXPECT_EQ(nights.first().toObject(), (QJsonObject{{"reserva_id", "r1"},
                                                    {"data", "2026-12-20"},
                                                    {"valor_diaria", 90},
                                                    {"temporada_id", "temporada-1"},
                                                    {"promocao_id", "promo-1"}}));

  RegisteredPayment unnamed;
  unnamed.valor = 10;
  const auto payments = lodgingPaymentRows(context(), {unnamed}, {"p1"});
  // A payment without a method is written as desconhecido, approved, with no change.
  EXPECT_EQ(payments.first().toObject().value("forma_pagamento").toString(), "desconhecido");
  EXPECT_EQ(payments.first().toObject().value("status").toString(), "aprovado");
  EXPECT_TRUE(payments.first().toObject().value("troco").isNull());
}

TEST(LodgingLink, MethodsByPlanAndCheckoutLines) {
  struct Case {
    QStringList forms;
    QStringList methods;
  };
  // The expected methods match the intersection of what each plan allows, falling back to all
  // three when the plans share none or none are given.
  const QList<Case> cases{
      {{"ambos"}, {"credit_card", "debit_card", "pix"}},
      {{"pix", "ambos"}, {"pix"}},
      {{"cartao"}, {"credit_card", "debit_card"}},
      {{"pix", "cartao"}, {"credit_card", "debit_card", "pix"}},
      {{}, {"credit_card", "debit_card", "pix"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(lodgingCheckoutMethods(c.forms), c.methods) << c.forms.join(",").toStdString();

  const auto lines = lodgingLinkItems({room("a", 100, 90)});
  // The amount is the with-tax value in centavos, 2 × 90 × 1.1 = 198.00 → 19800, and the name
  // counts the nights.
  EXPECT_EQ(lines.first().toObject(),
            (QJsonObject{{"name", "Suíte a — Flexível (2x)"}, {"amount", 19800}, {"quantity", 1}}));
}

TEST(LodgingQuote, AlternativesKeepTheirNightsAndDefaults) {
  auto item = room("a", 100, 90);
  item.valorReservaComImpostoPix.reset();
  item.formaPagamentoPlano.reset();
  const auto quote = lodgingQuoteItems({item}).first().toObject();
  // With the PIX value reset, the with-tax 198 is used, and an unset plan form becomes ambos.
  EXPECT_DOUBLE_EQ(quote.value("valor_reserva_com_imposto_pix").toDouble(), 198);
  EXPECT_EQ(quote.value("forma_pagamento_plano").toString(), "ambos");
  // The tax rate comes from the item's outros, and the night snapshot keeps both nights with their
  // promotion.
  EXPECT_DOUBLE_EQ(quote.value("taxa_imposto_percentual").toDouble(), 10);
  EXPECT_EQ(quote.value("diarias_snapshot").toArray().size(), 2);
  EXPECT_EQ(quote.value("diarias_snapshot").toArray().first().toObject().value("promocao_id"),
            QJsonValue("promo-1"));
}
