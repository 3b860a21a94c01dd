/*
 * Tests computeTotals, which takes a sale draft, the operator's permissions and the registered
 * payments and returns the figures of the sale. These cover subtotal parts, automatic, coupon and
 * manual discounts, permission limits and the balance. The local helpers build coupons, promotion
 * results and a promoted two-night stay, and sale_fixtures adds lines, add-ons and permission
 * sets. The table test compares totals as formatted currency, so figures that agree to the cent
 * pass even when the doubles differ slightly.
 */
#include "app/sales/draft/totals.h"
#include "app/sales/common/money.h"
#include "sale_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velatto::sales;
using namespace sale_fixtures;

namespace {

// No cap means the coupon has no maximum; coupons are cumulative unless stated otherwise.
AppliedCoupon coupon(const QString &type, double value, std::optional<double> cap = {},
                     bool cumulative = true) {
  AppliedCoupon applied;
  applied.cupom_id = QStringLiteral("cupom-1");
  applied.codigo = QStringLiteral("PARQUE");
  applied.tipo_desconto = type;
  applied.valor = value;
  applied.valor_maximo_desconto = cap;
  applied.acumulavel = cumulative;
  return applied;
}

// The total is given separately from the list of applied promotions, so tests control both.
PromotionResult promotions(double total, QList<AppliedPromotion> applied) {
  PromotionResult result;
  result.descontoTotal = total;
  result.promocoesAplicadas = std::move(applied);
  return result;
}

// Two nights listed at 100 each, both reduced to 90 by one promotion, tax 10 %.
LodgingItem promotedStay() {
  LodgingItem item;
  item.itemId = QStringLiteral("quarto-1");
  item.valorReservaSemImposto = 180;
  item.valorReservaComImposto = 198;
  for (const char *day : {"2025-12-20", "2025-12-21"}) {
    // Each night carries 90 against a listed 100, tagged with the same promotion id as the
    // summaries below.
    item.diarias.append(
        LodgingNight{QString::fromLatin1(day), 90, 100, QStringLiteral("promo-h"), {}});
  }
  return item;
}

// All permissions, so permission limits never affect the discount figures.
const auto kEverything = velatto::session::PermissionState::administrator();

}  // namespace

// The figures of the operators' manual, each checked to the cent.
TEST(SaleTotals, DiscountsCombineAsTheManualShows) {
  struct Case {
    const char *name;
    std::function<void(SaleDraft &)> build;
    double automaticApplied;
    double coupon;
    double totalDue;
  };
  const Case cases[] = {
      {"percentage coupon capped at its maximum",
       [](SaleDraft &d) {
         // 10% of 80 is 8, capped at 5, leaving 75 due.
         addLine(d, "a", 80);
         d.cupomAplicado = coupon("percentual", 10, 5);
       },
       0, 5, 75},
      {"percentage coupon below its cap is rounded to cents",
       [](SaleDraft &d) {
         // 10% of 33.35 is 3.335, rounded to 3.34, leaving 30.01 due.
         addLine(d, "a", 33.35);
         d.cupomAplicado = coupon("percentual", 10, 15);
       },
       0, 3.34, 30.01},
      {"fixed coupon larger than its base gives the base",
       [](SaleDraft &d) {
         // A fixed 50 on a base of 30 gives 30, leaving nothing due.
         addLine(d, "a", 30);
         d.cupomAplicado = coupon("valor_fixo", 50);
       },
       0, 30, 0},
      {"non-cumulative coupon keeps only the cumulative promotions",
       [](SaleDraft &d) {
         // The non-cumulative coupon drops promotion n (6) and keeps c (10). The coupon itself is
         // 0, so 90 is due.
         addLine(d, "a", 100);
         d.resultadoPromocoes =
             promotions(16, {promotion("c", 10, true), promotion("n", 6, false)});
         d.cupomAplicado = coupon("valor_fixo", 0, {}, false);
       },
       10, 0, 90},
      {"coupon base deducts the promotions kept, even when they are replaced",
       [](SaleDraft &d) {
         // Only the cumulative 5 is kept as the coupon base, and 10% of 95 is 9.5. The manual
         // replacement of 1 then drops the automatic discount, so 100 − 9.5 − 1 = 89.5.
         addLine(d, "a", 100);
         d.resultadoPromocoes =
             promotions(25, {promotion("n", 20, false), promotion("c", 5, true)});
         d.cupomAplicado = coupon("percentual", 10, {}, false);
         d.desconto = ManualDiscount{1, DiscountMode::Substituir};
       },
       0, 9.5, 89.5},
      {"replace mode with a manual amount drops the automatic discount",
       [](SaleDraft &d) {
         // The manual 5 replaces the automatic 12, so 95 is due.
         addLine(d, "a", 100);
         d.resultadoPromocoes = promotions(12, {promotion("c", 12, true)});
         d.desconto = ManualDiscount{5, DiscountMode::Substituir};
       },
       0, 0, 95},
      {"replace mode with no manual amount keeps the automatic discount",
       [](SaleDraft &d) {
         // A zero manual amount does not replace anything, so the 12 stays and 88 is due.
         addLine(d, "a", 100);
         d.resultadoPromocoes = promotions(12, {promotion("c", 12, true)});
         d.desconto = ManualDiscount{0, DiscountMode::Substituir};
       },
       12, 0, 88},
      {"removed automatic discount is not applied",
       [](SaleDraft &d) {
         addLine(d, "a", 100);
         d.resultadoPromocoes = promotions(12, {promotion("c", 12, true)});
         d.descontoAutoRemovido = true;
       },
       0, 0, 100},
      {"coupon on eligible add-ons only",
       [](SaleDraft &d) {
         // The coupon covers the 50 ticket and the eligible add-on y at 30 but not x. 10% of 80 is
         // 8, so 92 is due on the subtotal of 100.
         addLine(d, "a", 50, 1, "tipo-a", "2025-12-20");
         d.adicionaisPorIngresso.insert("tipo-a|2025-12-20", {addon("x", 20), addon("y", 30)});
         auto c = coupon("percentual", 10);
         c.aplicar_em_adicionais = true;
         c.adicionais_elegiveis = QStringList{"y"};
         d.cupomAplicado = c;
       },
       0, 8, 92},
      {"lodging: the promotion inside the nightly rates is not taken twice",
       [](SaleDraft &d) {
         // The 20 is reported as applied but is already inside the nightly rates, so 198 with tax
         // stays due.
         d.tipoProduto = ProductKind::Hospedagem;
         d.hospedagem.itens.append(promotedStay());
         d.resultadoPromocoesHospedagem = LodgingPromotionSummary{
             {}, 180, LodgingPromotion{"promo-h", "Promoção de hospedagem", 20}};
       },
       20, 0, 198},
      {"lodging: a manual discount comes off the price with tax",
       [](SaleDraft &d) {
         // The manual 18 comes off 198, leaving 180.
         d.tipoProduto = ProductKind::Hospedagem;
         d.hospedagem.itens.append(promotedStay());
         d.resultadoPromocoesHospedagem = LodgingPromotionSummary{
             {}, 180, LodgingPromotion{"promo-h", "Promoção de hospedagem", 20}};
         d.desconto.valor = 18;
       },
       20, 0, 180},
  };
  for (const auto &c : cases) {
    SaleDraft draft;
    c.build(draft);
    // No payments are registered.
    const auto totals = computeTotals(draft, kEverything, {});
    EXPECT_DOUBLE_EQ(totals.automaticApplied, c.automaticApplied) << c.name;
    EXPECT_DOUBLE_EQ(totals.coupon, c.coupon) << c.name;
    EXPECT_EQ(money::formatCurrency(totals.totalDue), money::formatCurrency(c.totalDue)) << c.name;
  }
}

TEST(SaleTotals, NonCumulativeCouponOffersOnlyTheCumulativePromotions) {
  SaleDraft draft;
  addLine(draft, "a", 100);
  // The promotion total keeps the full 16. The 6 of the non-cumulative promotion is excluded, and
  // 10 is offered.
  draft.resultadoPromocoes = promotions(16, {promotion("c", 10, true), promotion("n", 6, false)});
  draft.cupomAplicado = coupon("valor_fixo", 0, {}, false);
  const auto totals = computeTotals(draft, kEverything, {});
  EXPECT_DOUBLE_EQ(totals.promotionDiscount, 16);
  EXPECT_DOUBLE_EQ(totals.excludedPromotions, 6);
  EXPECT_DOUBLE_EQ(totals.automaticOffered, 10);
}

TEST(SaleTotals, LodgingFiguresOfTheTwoNightStay) {
  SaleDraft draft;
  draft.tipoProduto = ProductKind::Hospedagem;
  draft.hospedagem.itens.append(promotedStay());
  draft.resultadoPromocoesHospedagem =
      LodgingPromotionSummary{{}, 180, LodgingPromotion{"promo-h", "Promoção de hospedagem", 20}};
  // Stand-alone add-ons left from a ticket sale do not count in a stay.
  draft.adicionaisAvulsos.append(addon("x", 40));
  const auto totals = computeTotals(draft, kEverything, {});
  // The subtotal is the stay with tax; add-ons are zero because stand-alone ones are ignored.
  EXPECT_DOUBLE_EQ(totals.subtotal, 198);
  EXPECT_DOUBLE_EQ(totals.addons, 0);
  EXPECT_DOUBLE_EQ(totals.automaticOffered, 20);
  // The embedded discount is (100 − 90) × 2 nights = 20.
  EXPECT_DOUBLE_EQ(totals.embeddedLodgingDiscount, 20);
  EXPECT_DOUBLE_EQ(totals.totalDue, 198);
}

TEST(SaleTotals, AddOnsCountOnlyForGroupsThatStillHaveLines) {
  SaleDraft draft;
  addLine(draft, "a", 50, 2, "tipo-a", "2025-12-20");
  draft.adicionaisPorIngresso.insert("tipo-a|2025-12-20", {addon("x", 15)});
  // Group b has no line, so its 99 is ignored. Add-ons come to 15 for x plus 5 for the stand-alone
  // z, and tickets to 2 × 50.
  draft.adicionaisPorIngresso.insert("tipo-b|2025-12-20",
                                     {addon("y", 99)});  // its line was removed
  draft.adicionaisAvulsos.append(addon("z", 5, "2025-12-20"));
  const auto totals = computeTotals(draft, kEverything, {});
  EXPECT_DOUBLE_EQ(totals.tickets, 100);
  EXPECT_DOUBLE_EQ(totals.addons, 20);
  EXPECT_DOUBLE_EQ(totals.subtotal, 120);
}

TEST(SaleTotals, ManualAndCourtesyLimitsFollowThePermissions) {
  SaleDraft draft;
  addLine(draft, "a", 100);
  // A manual discount of 15 on 100, checked against each permission set.
  draft.desconto.valor = 15;
  struct Case {
    const char *name;
    velatto::session::PermissionState permissions;
    double limit;
    bool manualOver;
    bool courtesyOver;
  };
  const Case cases[] = {
      {"no discount permission", permissionsWith({}, 10, 50), 0, true, true},
      {"group percentage", permissionsWith({"venda.aplicar_desconto"}, 10), 10, true, false},
      {"no percentage set", permissionsWith({"venda.aplicar_desconto"}), 100, false, false},
      {"above the group limit",
       permissionsWith({"venda.aplicar_desconto", "venda.apply_discount_above_limit"}, 10), 100,
       false, false},
      {"courtesy within its limit", permissionsWith({"venda.aplicar_desconto"}, 15, 100), 15, false,
       false},
      {"high-value courtesy", permissionsWith({"venda.create_cortesia_high_value"}, {}, 10), 0,
       true, false},
  };
  for (const auto &c : cases) {
    // Every row uses the same draft; only the permissions change.
    const auto totals = computeTotals(draft, c.permissions, {});
    EXPECT_DOUBLE_EQ(totals.manualLimit, c.limit) << c.name;
    EXPECT_EQ(totals.manualOverLimit, c.manualOver) << c.name;
    EXPECT_EQ(totals.courtesyOverLimit, c.courtesyOver) << c.name;
  }
}

TEST(SaleTotals, PaidCountsApprovedPaymentsAndTheBalanceIsRounded) {
  SaleDraft draft;
  // 3 × 33.33 gives 99.99.
  addLine(draft, "a", 33.33, 3);  // 99.99
  RegisteredPayment cash;
  cash.valor = 50;
  RegisteredPayment card = cash;
  card.valor = 49.98;
  RegisteredPayment declined = cash;
  // Only the declined payment is left out; the other two count with their default status.
  declined.status = QStringLiteral("recusado");
  const auto totals = computeTotals(draft, kEverything, {cash, card, declined});
  // 50 + 49.98 = 99.98, leaving 0.01.
  EXPECT_DOUBLE_EQ(totals.paid, 99.98);
  EXPECT_DOUBLE_EQ(totals.remaining, 0.01);
  // Paying 150 against 99.99 leaves a remaining balance clamped to 0, never negative.
  const auto overpaid = computeTotals(draft, kEverything, {cash, cash, cash});
  EXPECT_DOUBLE_EQ(overpaid.remaining, 0);
}

TEST(SaleTotals, RecordedDiscountNeverPassesTheSubtotal) {
  // 90 of promotions and a coupon of 30 on the 10 left are already more than the subtotal; the
  // manual limit (the whole subtotal here) does not see them.
  SaleDraft draft;
  addLine(draft, "a", 100);
  draft.resultadoPromocoes = promotions(90, {promotion("p", 90, true)});
  draft.cupomAplicado = coupon("valor_fixo", 30);
  draft.desconto.valor = 100;
  const auto totals = computeTotals(draft, kEverything, {});
  // totalDiscount sums the parts with no cap: 90 of promotions, the coupon limited to the 10 left,
  // and the manual 100. Only the recorded figure is capped at the subtotal.
  EXPECT_DOUBLE_EQ(totals.totalDiscount, 200);
  EXPECT_DOUBLE_EQ(totals.recordedDiscount, 100);
  EXPECT_DOUBLE_EQ(totals.totalDue, 0);
}
