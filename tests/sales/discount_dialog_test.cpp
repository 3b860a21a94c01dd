/*
 * Exercises the core functions behind what the discount dialog and the payment simulation display:
 * stacking payment-method promotions, turning promotion warnings into plain text or restricted
 * HTML, deciding coupon validity by instant, and assembling the dialog snapshot. The snapshot
 * tests build a SaleDraft with the shared fixture helpers and compute totals under given
 * permissions. They pass these, along with offered promotions, coupons, today and the current
 * instant, to discountSnapshot. Expectations read the snapshot's JSON keys and texts directly, so
 * a renamed key or changed wording fails here.
 */
#include "app/sales/promotions/discount_snapshot.h"
#include "app/sales/promotions/payment_method_promotions.h"
#include "app/sales/promotions/warning_text.h"
#include "sale_fixtures.h"

#include <QTimeZone>

#include <gtest/gtest.h>

// What the discount dialog and the payment simulation show, built in the core.
using namespace velatto::sales;
using namespace sale_fixtures;

namespace {

// Builds a payment-method row named "Promo " plus the id. The percentage is a JSON value so that
// non-numeric input can be tested.
PaymentPromotionRow row(const char *id, double priority, bool cumulative, QJsonValue percentage) {
  return PaymentPromotionRow{QString::fromLatin1(id), QStringLiteral("Promo ") + id, priority,
                             cumulative, percentage};
}

}  // namespace

// Rows count in priority order, lower number first. When any row is not cumulative, only the first
// by priority counts: in the first case row a (priority 1, 5%) wins, giving 10 off 200. Cumulative
// percentages add up (5+3=8% of 200 is 16) and are capped at 100% of the total (130% on 80 gives
// 80). Each percentage is clamped to 100, and a non-number counts as 0.
TEST(PaymentMethodPromotions, OneNonCumulativeRowLeavesOnlyTheFirstCounting) {
  struct Case {
    const char *name;
    QList<PaymentPromotionRow> rows;
    double total;
    double discount;
    QStringList counted;
  };
  const Case cases[] = {
      {"a non-cumulative row among cumulative ones: only the first by priority",
       {row("b", 2, false, 10), row("a", 1, true, 5)},
       200,
       10,
       {"a"}},
      {"all cumulative: the percentages add up",
       {row("a", 1, true, 5), row("b", 2, true, 3)},
       200,
       16,
       {"a", "b"}},
      {"capped at 100 %", {row("a", 1, true, 70), row("b", 2, true, 60)}, 80, 80, {"a", "b"}},
      {"percentages clamped, non-numbers count 0",
       {row("a", 1, true, 150), row("b", 2, true, QStringLiteral("x"))},
       50,
       50,
       {"a", "b"}},
      {"nothing to discount", {row("a", 1, true, 5)}, 0, 0, {}},
      {"no rows", {}, 120, 0, {}},
  };
  for (const auto &c : cases) {
    const auto result = paymentMethodDiscount(c.rows, c.total);
    EXPECT_DOUBLE_EQ(result.descontoTotal, c.discount) << c.name;
    EXPECT_DOUBLE_EQ(result.totalFinal, c.total - c.discount) << c.name;
    QStringList counted;
    for (const auto &entry : result.promocoesAplicadas) counted << entry.id;
    EXPECT_EQ(counted, c.counted) << c.name;
  }
  // Each counted entry keeps its own share: the 3% row is worth 6 of the 200.
  const auto listed = paymentMethodDiscount({row("a", 1, true, 5), row("b", 2, true, 3)}, 200);
  EXPECT_DOUBLE_EQ(listed.promocoesAplicadas[1].valor, 6);
  EXPECT_DOUBLE_EQ(listed.promocoesAplicadas[1].percentual, 3);
}

// Text without tags comes back unchanged and flagged as plain, even with a stray < or >. With
// tags, attributes are dropped, a javascript: link is reduced to its text, script, style and svg
// content is removed along with the tag, images vanish, a bare & is escaped and <br/> becomes
// <br>.
TEST(DiscountDialog, WarningsAreCleanedToPlainFormatting) {
  struct Case {
    const char *in;
    bool html;
    const char *out;
  };
  const Case cases[] = {
      {"Válido até domingo.\nUm por CPF.", false, "Válido até domingo.\nUm por CPF."},
      {"2 < 3 e 5 > 4", false, "2 < 3 e 5 > 4"},
      {"<b>Só hoje</b> &amp; amanhã", true, "<b>Só hoje</b> &amp; amanhã"},
      {"<p onclick=\"x()\" style=\"color:red\">Oi</p>", true, "<p>Oi</p>"},
      {"<a href=\"javascript:alert(1)\">clique</a>", true, "clique"},
      {"<img src=x onerror=alert(1)>ok", true, "ok"},
      {"antes<script>alert('x')</script>depois", true, "antesdepois"},
      {"<STYLE>p{}</STYLE><i>fim</i> & mais", true, "<i>fim</i> &amp; mais"},
      {"<svg><script>a</script></svg>x<br/>y", true, "x<br>y"},
  };
  for (const auto &c : cases) {
    const auto shown = warningText(QString::fromUtf8(c.in));
    EXPECT_EQ(shown.value("html").toBool(), c.html) << c.in;
    EXPECT_EQ(shown.value("texto").toString(), QString::fromUtf8(c.out)) << c.in;
  }
}

TEST(DiscountDialog, CouponsEndingOnADayLastTheWholeDay) {
  // at() builds local-time instants. A date-only end covers the whole local day, and a
  // UTC-midnight timestamp is read the same way. Any other timestamp ends at that exact instant,
  // so one minute later is invalid. A date-only start is valid from local midnight.
  const auto at = [](int day, int hour) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, 0)).toMSecsSinceEpoch();
  };
  OfferedCoupon coupon;
  coupon.validadeFim = QStringLiteral("2026-12-20");
  EXPECT_TRUE(couponValidAt(coupon, at(20, 23)));
  EXPECT_FALSE(couponValidAt(coupon, at(21, 0)));
  // A date written into an instant column comes back as midnight.
  coupon.validadeFim = QStringLiteral("2026-12-20T00:00:00+00:00");
  EXPECT_TRUE(couponValidAt(coupon, at(20, 22)));
  coupon.validadeFim = QStringLiteral("2026-12-20T15:00:00+00:00");
  EXPECT_FALSE(couponValidAt(
      coupon, QDateTime(QDate(2026, 12, 20), QTime(15, 1), QTimeZone::utc()).toMSecsSinceEpoch()));
  coupon.validadeFim.clear();
  coupon.validadeInicio = QStringLiteral("2026-12-18");
  EXPECT_FALSE(couponValidAt(coupon, at(17, 23)));
  EXPECT_TRUE(couponValidAt(coupon, at(18, 0)));
}

TEST(DiscountDialog, TheListsFollowTheSaleAndToday) {
  // One line of 100, with a tiered promotion worth 10 and a return-visit gift saving 35.
  SaleDraft draft;
  addLine(draft, "a", 100, 1, "tipo-a", "2026-12-20");
  PromotionResult result;
  result.descontoTotal = 10;
  auto applied = promotion("p-applied", 10, false);
  applied.tipo = QStringLiteral("TIERED_QUANTITY");
  applied.descontoPercentual = 10;
  applied.detalhes = QStringLiteral("1 itens = 10% de desconto");
  result.promocoesAplicadas = {applied};
  PromotionGift gift;
  gift.ingressoNome = QStringLiteral("Passeio de Barco");
  gift.quantidade = 1;
  gift.valorEconomizado = 35;
  gift.isRetorno = true;
  gift.validoAte = QStringLiteral("2027-01-19");
  result.brindes = {gift};
  draft.resultadoPromocoes = result;
  // The limit of 10 shows below as "R$ 10,00 (10%)" on the subtotal of 100.
  const auto permissions = permissionsWith({"venda.aplicar_desconto"}, 10);
  const auto totals = computeTotals(draft, permissions, {});

  // Builds a SaleWindow from a mode, start, end and optional specific days. In each promotion, the
  // fifth field is the sale window and the sixth is the use window, which becomes the valePara
  // text.
  const auto window = [](const char *mode, const char *start, const char *end,
                         QStringList days = {}) {
    return SaleWindow{QString::fromLatin1(mode), QString::fromLatin1(start),
                      QString::fromLatin1(end), days};
  };
  QList<OfferedPromotion> promotions = {
      {"p-applied", "Grupo", "TIERED_QUANTITY", 1, {}, {}},
      {"p-day",
       "Dia do Parque",
       "FIXED_DATE",
       2,
       {},
       window("especificas", "", "", {"2026-12-20"})},
      {"p-other-day",
       "Outro dia",
       "FIXED_DATE",
       3,
       {},
       window("especificas", "", "", {"2026-12-22"})},
      {"p-not-yet", "Ainda não", "EARLY_PURCHASE", 4, window("", "2026-12-15", ""), {}},
      {"p-ret", "Volte grátis", "RETURN_TICKET", 5, {}, window("", "2026-12-01", "2026-12-31")},
      {"p-stay", "Diária", "HOSPEDAGEM_DESCONTO_DIARIA", 6, {}, {}},
      {"p-coupon", "Cupom", "COUPON", 7, {}, {}}};
  // Coupon codes are listed upper-cased. A past end date, or a link to a promotion missing from
  // the offered list, keeps a coupon out, while a coupon linked to an offered promotion stays.
  QList<OfferedCoupon> coupons = {
      {"c1", "bemvindo10", "Boas-vindas", "percentual", 10, "", "2026-12-31T12:00:00+00:00", {}},
      {"c2", "EXPIRADO", {}, "percentual", 10, "", "2026-12-13", {}},
      {"c3", "BARCO5", {}, "valor", 5, "", "", QStringLiteral("p-ret")},
      {"c4", "SUMIU", {}, "valor", 5, "", "", QStringLiteral("p-inativa")}};
  const qint64 now = QDateTime(QDate(2026, 12, 14), QTime(22, 0)).toMSecsSinceEpoch();
  const auto snapshot = discountSnapshot({draft, totals, permissions, promotions, coupons, false,
                                          false, QDate(2026, 12, 14), now, QString()});

  const auto tabs = snapshot.value("abas").toObject();
  EXPECT_EQ(tabs.value("aplicadas").toInt(), 1);
  EXPECT_TRUE(tabs.value("manual").toBool());
  QStringList available;
  for (const auto &entry : snapshot.value("disponiveis").toArray()) {
    available << entry.toObject().value("id").toString();
  }
  // Applied, other use days, sale not open yet, lodging and coupon types stay out.
  EXPECT_EQ(available, (QStringList{"p-day", "p-ret"}));
  const auto day = snapshot.value("disponiveis").toArray().at(0).toObject();
  EXPECT_EQ(day.value("rotulo").toString(), QStringLiteral("Data específica"));
  EXPECT_EQ(day.value("icone").toString(), QStringLiteral("calendario"));
  EXPECT_EQ(day.value("valePara").toString(), QStringLiteral("Data: 20/12/2026"));
  const auto back = snapshot.value("disponiveis").toArray().at(1).toObject();
  // A type without a friendly label shows its raw name and the generic tag icon.
  EXPECT_EQ(back.value("rotulo").toString(), QStringLiteral("RETURN_TICKET"));
  EXPECT_EQ(back.value("icone").toString(), QStringLiteral("etiqueta"));
  EXPECT_EQ(back.value("valePara").toString(), QStringLiteral("01/12/2026 até 31/12/2026"));

  QStringList listed;
  for (const auto &entry : snapshot.value("cupons").toArray()) {
    listed << entry.toObject().value("codigo").toString();
  }
  EXPECT_EQ(listed, (QStringList{"BEMVINDO10", "BARCO5"}));
  EXPECT_EQ(snapshot.value("cupons").toArray().at(0).toObject().value("descricao").toString(),
            QStringLiteral("10% de desconto · até 31/12/2026"));
  EXPECT_EQ(tabs.value("cupons").toInt(), 2);

  const auto appliedCard = snapshot.value("aplicadas").toObject();
  const auto entry = appliedCard.value("itens").toArray().at(0).toObject();
  EXPECT_EQ(entry.value("valorTexto").toString(), QStringLiteral("-R$ 10,00"));
  EXPECT_EQ(entry.value("percentualTexto").toString(), QStringLiteral("(10% off)"));
  const auto shownGift = appliedCard.value("brindes").toArray().at(0).toObject();
  EXPECT_EQ(shownGift.value("complemento").toString(),
            QStringLiteral("— agende a visita depois, válido até 19/01/2027"));
  EXPECT_EQ(shownGift.value("selo").toString(), QStringLiteral("RETORNO"));
  // The applied total adds the promotion's 10 and the gift's 35 into -R$ 45,00.
  EXPECT_EQ(appliedCard.value("totalTexto").toString(), QStringLiteral("-R$ 45,00"));

  const auto manual = snapshot.value("manual").toObject();
  EXPECT_EQ(manual.value("limiteTexto").toString(), QStringLiteral("Limite: R$ 10,00 (10%)"));
  // The automatic block appears because a promotion discount exists, and its value is that
  // discount.
  EXPECT_EQ(manual.value("automatico").toObject().value("valorTexto").toString(),
            QStringLiteral("R$ 10,00"));
  EXPECT_EQ(snapshot.value("caixa").toObject().value("botao").toString(),
            QStringLiteral("Gerenciar"));
}

// The manual tab needs both the permission and a non-empty sale. The automatic block, which asks
// how to combine manual and automatic discounts, depends only on a promotion discount being
// present, even without the permission, and its default mode is somar.
TEST(DiscountDialog, TheManualTabNeedsThePermissionAndASubtotalAndAsksOnlyWithAPromotion) {
  struct Case {
    const char *name;
    QStringList keys;
    double price;  // 0: an empty sale
    double promotionDiscount;
    bool manualTab;
    bool asksHowToCombine;
  };
  const Case cases[] = {
      {"allowed, with a promotion", {"venda.aplicar_desconto"}, 100, 12, true, true},
      {"allowed, nothing automatic", {"venda.aplicar_desconto"}, 100, 0, true, false},
      {"without the permission", {}, 100, 12, false, true},
      {"an empty sale", {"venda.aplicar_desconto"}, 0, 0, false, false},
  };
  for (const auto &c : cases) {
    SaleDraft draft;
    if (c.price > 0) addLine(draft, "a", c.price);
    if (c.promotionDiscount > 0) {
      PromotionResult result;
      result.descontoTotal = c.promotionDiscount;
      result.promocoesAplicadas = {promotion("p", c.promotionDiscount, true)};
      draft.resultadoPromocoes = result;
    }
    const auto permissions = permissionsWith(c.keys);
    const auto snapshot = discountSnapshot({draft,
                                            computeTotals(draft, permissions, {}),
                                            permissions,
                                            {},
                                            {},
                                            false,
                                            false,
                                            QDate(2026, 12, 14),
                                            0,
                                            QString()});
    EXPECT_EQ(snapshot.value("abas").toObject().value("manual").toBool(), c.manualTab) << c.name;
    const auto automatic = snapshot.value("manual").toObject().value("automatico");
    EXPECT_EQ(automatic.isObject(), c.asksHowToCombine) << c.name;
    if (automatic.isObject()) {
      EXPECT_EQ(automatic.toObject().value("modo").toString(), QStringLiteral("somar")) << c.name;
    }
  }
}
