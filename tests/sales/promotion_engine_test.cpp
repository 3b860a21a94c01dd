/*
 * Tests the promotion engine by feeding hand-built lines, promotions, add-ons and lot facts into
 * runPromotionEngine and checking totals, per-line prices, applied-promotion details, gifts and
 * diagnostics against figures worked out by hand. The helpers in the anonymous namespace fill only
 * the fields a case needs. Every run uses the same fixed today, so day-based rules count from that
 * date. Each test covers one promotion type or the way several promotions compete and stack.
 */
#include "app/sales/promotions/promotion_engine.h"

#include <gtest/gtest.h>

// The engine's arithmetic with figures worked out by hand. "Today" is Monday 2026-12-14.
using namespace velatto::sales;

namespace {

// Passed as input.today on every run, so day counts such as early-purchase windows and return
// validity from the purchase start from this date.
const QDate kToday(2026, 12, 14);

// The default use day is six days after kToday, which early-purchase cases rely on. A lot is
// attached only when one is given.
PromotionInputLine line(const QString &type, double price, int quantity,
                        const QString &day = QStringLiteral("2026-12-20"),
                        const QString &lot = QString()) {
  PromotionInputLine input;
  input.ingressoId = type;
  input.ingressoNome = QStringLiteral("Ingresso ") + type;
  // With an empty lot the line keeps the default loteId, so lot-based rules find no lot facts for
  // it.
  if (!lot.isEmpty()) input.loteId = lot;
  input.data = day;
  input.quantidade = quantity;
  input.preco = price;
  return input;
}

// Builds an automatically applied promotion with a null warning message. Its product scope holds
// only the listed ticket types, "A" by default, so lines of any other type fall outside it.
Promotion promotion(const QString &id, const QString &type, bool cumulative = false,
                    double priority = 1, const QStringList &ticketTypes = {"A"}) {
  Promotion p;
  p.id = id;
  p.nome = QStringLiteral("Promo ") + id;
  p.tipoNome = type;
  p.acumulavel = cumulative;
  p.prioridade = priority;
  p.aplicacaoAutomatica = true;
  p.mensagemAviso = QJsonValue(QJsonValue::Null);
  // Each scope entry carries only the ticket type id. The other two fields are left empty.
  for (const auto &ticketType : ticketTypes) p.produtos.append({ticketType, {}, {}});
  return p;
}

// A tiered promotion keeps the helper's default scope of ticket type "A".
Promotion tiered(const QString &id, QList<TierRule> tiers, bool cumulative = false,
                 double priority = 1) {
  auto p = promotion(id, QStringLiteral("TIERED_QUANTITY"), cumulative, priority);
  p.tiers = std::move(tiers);
  return p;
}

// A percentage for everyone from one ticket on.
Promotion percentOff(const QString &id, double percentage, bool cumulative, double priority) {
  // A threshold of 1 makes the tier reachable by any non-empty basket, and no fixed amount is set.
  return tiered(id, {TierRule{1, percentage, {}}}, cumulative, priority);
}

// Lots default to null, so rules that look up lot facts see no directory. The whole EngineOutput
// is returned so that tests can read diagnostics as well as the result.
EngineOutput run(const QList<PromotionInputLine> &lines, const QList<Promotion> &promotions,
                 const QList<PromotionAddonInput> &addons = {},
                 const LotDirectory *lots = nullptr) {
  EngineInput input;
  input.linhas = lines;
  input.adicionais = addons;
  input.promotions = promotions;
  input.lots = lots;
  input.today = kToday;
  return runPromotionEngine(input);
}

// Audience and category name stay unset when they are empty, rather than being set to empty
// strings.
LotFacts lot(const QString &category, const QString &audience = {},
             const QString &categoryName = {}) {
  LotFacts facts;
  facts.categoriaLoteId = category;
  if (!audience.isEmpty()) facts.categoriaTipoPublico = audience;
  if (!categoryName.isEmpty()) facts.categoriaNome = categoryName;
  return facts;
}

}  // namespace

// Tiers at 5 units for 10% and at 10 units for 15%. The highest tier reached applies, so 9 × 100
// at 10% gives 90, and 4 units reach no tier at all.
TEST(PromotionEngine, QuantityTiersAtAndAroundTheirThresholds) {
  const auto promo = tiered("t", {TierRule{5, 10, {}}, TierRule{10, 15, {}}});
  struct Case {
    int quantity;
    double discount;
    const char *detail;
  };
  // A null detail marks a quantity that should produce no applied promotion.
  const Case cases[] = {{4, 0, nullptr},
                        {5, 50, "5 itens = 10% de desconto"},
                        {9, 90, "9 itens = 10% de desconto"},
                        {10, 150, "10 itens = 15% de desconto"}};
  for (const auto &c : cases) {
    const auto result = run({line("A", 100, c.quantity)}, {promo}).result;
    EXPECT_DOUBLE_EQ(result.descontoTotal, c.discount) << c.quantity;
    if (!c.detail) {
      EXPECT_TRUE(result.promocoesAplicadas.isEmpty());
      continue;
    }
    ASSERT_EQ(result.promocoesAplicadas.size(), 1);
    EXPECT_EQ(result.promocoesAplicadas[0].detalhes, QString::fromUtf8(c.detail));
  }

  // The discount is spread by line value; a fixed tier gives its amount once.
  const auto spread = run({line("A", 100, 3), line("A", 50, 2)}, {promo}).result;
  // Lines of 300 and 100 make 400 across 5 units, which reaches the 10% tier for 40. The first
  // line gets 300/400 × 40 = 30 (90 each), and the second gets 10 over 2 units (45 each).
  EXPECT_DOUBLE_EQ(spread.descontoTotal, 40);
  EXPECT_DOUBLE_EQ(spread.itens[0].descontoAplicado, 30);
  EXPECT_DOUBLE_EQ(spread.itens[0].precoFinal, 90);
  EXPECT_DOUBLE_EQ(spread.itens[1].precoFinal, 45);
  // A fixed tier takes 20 off once for the whole basket, not per unit. Its detail still prints the
  // tier percentage, here 0, and the flag marks it as non-percentage.
  const auto fixed = run({line("A", 100, 3)}, {tiered("f", {TierRule{3, {}, 20}})}).result;
  EXPECT_DOUBLE_EQ(fixed.descontoTotal, 20);
  EXPECT_EQ(fixed.promocoesAplicadas[0].detalhes, QStringLiteral("3 itens = 0% de desconto"));
  EXPECT_FALSE(fixed.promocoesAplicadas[0].descontoPercentual);
}

// Rules are listed as exhausted, holidays, week, soon. The exhausted rule has sold all 10 of 10,
// so its 50% never shows up even though its zero-day minimum would match every case.
TEST(PromotionEngine, EarlyPurchaseCountsLocalCalendarDays) {
  auto promo = promotion("e", QStringLiteral("EARLY_PURCHASE"));
  EarlyPurchaseRule exhausted;
  exhausted.diasAntecedenciaMin = 0;
  exhausted.maximoDisponivel = 10;
  exhausted.vendasRealizadas = 10;
  exhausted.descontoPercentual = 50;
  EarlyPurchaseRule week;
  week.modo = QStringLiteral("dias");
  week.diasAntecedenciaMin = 7;
  week.descontoPercentual = 10;
  EarlyPurchaseRule soon;
  soon.diasAntecedenciaMin = 0;
  soon.diasAntecedenciaMax = 2;
  soon.descontoFixo = 5;
  EarlyPurchaseRule holidays;
  holidays.modo = QStringLiteral("periodo_uso");
  holidays.periodoInicio = QStringLiteral("2026-12-24");
  holidays.periodoFim = QStringLiteral("2026-12-26");
  holidays.descontoPercentual = 20;
  promo.earlyPurchase = {exhausted, holidays, week, soon};
  struct Case {
    const char *day;
    double discount;
    const char *detail;
  };
  // On the 25th, 11 days ahead, the weekly rule also qualifies. The expected 60 is the holidays
  // rule's 20% of 300, not the weekly 10%.
  const Case cases[] = {
      {"2026-12-20", 0, nullptr},                    // 6 days ahead
      {"2026-12-21", 30, "7 dias = 10% off"},        // 7 days ahead
      {"2026-12-16", 15, "2 dias = R$ 5 off/item"},  // within the short window
      {"2026-12-17", 0, nullptr},                    // 3 days: neither
      {"2026-12-25", 60, "uso em 2026-12-24..2026-12-26 = 20% off"},
  };
  for (const auto &c : cases) {
    const auto result = run({line("A", 100, 3, QString::fromLatin1(c.day))}, {promo}).result;
    EXPECT_DOUBLE_EQ(result.descontoTotal, c.discount) << c.day;
    if (c.detail) {
      ASSERT_EQ(result.promocoesAplicadas.size(), 1) << c.day;
      EXPECT_EQ(result.promocoesAplicadas[0].detalhes, QString::fromUtf8(c.detail));
    }
  }
  // Counts calendar days: tomorrow is 1 and today is 0.
  EXPECT_EQ(daysInAdvance(kToday, QStringLiteral("2026-12-15")), 1);
  EXPECT_EQ(daysInAdvance(kToday, QStringLiteral("2026-12-14")), 0);
}

TEST(PromotionEngine, FixedDiscountRulesCapsAndBases) {
  auto capped = promotion("c", QStringLiteral("FIXED_DISCOUNT"));
  // The purchase limit of 2 restricts the discount base to two units.
  capped.limiteCompra = 2;
  capped.fixedDiscount = {FixedDiscountRule{{}, {}, 10, {}}};
  const QList<PromotionInputLine> three = {line("A", 100, 1), line("A", 80, 1), line("A", 50, 1)};
  // Base: the two highest unit prices, 180.
  EXPECT_DOUBLE_EQ(run(three, {capped}).result.descontoTotal, 18);

  // A minimum quantity of 0, unlike an unset minimum, is expected to produce no promotion.
  auto zeroMinimum = promotion("z", QStringLiteral("FIXED_DISCOUNT"));
  zeroMinimum.fixedDiscount = {FixedDiscountRule{0, {}, 10, {}}};
  EXPECT_TRUE(run(three, {zeroMinimum}).result.promocoesAplicadas.isEmpty());

  // The first qualifying rule decides: 230 is below the 300 minimum, 3 units reach 2.
  auto ordered = promotion("o", QStringLiteral("FIXED_DISCOUNT"));
  // The first rule needs a subtotal of 300 and the basket totals 230. The second rule needs 2
  // units and gets 3, so the discount is 5% of 230 = 11.5.
  ordered.fixedDiscount = {FixedDiscountRule{{}, 300, 20, {}}, FixedDiscountRule{2, {}, 5, {}}};
  EXPECT_DOUBLE_EQ(run(three, {ordered}).result.descontoTotal, 11.5);

  // Minimum quantity and minimum value, at and just below their thresholds.
  auto byUnits = promotion("u", QStringLiteral("FIXED_DISCOUNT"));
  // At least 3 units of the scoped type earn 10%.
  byUnits.fixedDiscount = {FixedDiscountRule{3, {}, 10, {}}};
  auto byValue = promotion("m", QStringLiteral("FIXED_DISCOUNT"));
  // A scoped subtotal of at least 200 earns 10%, so 199.99 falls short.
  byValue.fixedDiscount = {FixedDiscountRule{{}, 200, 10, {}}};
  struct Threshold {
    const Promotion *promo;
    QList<PromotionInputLine> lines;
    double discount;
  };
  const Threshold thresholds[] = {
      {&byUnits, {line("A", 50, 2)}, 0},
      {&byUnits, {line("A", 50, 3)}, 15},
      {&byValue, {line("A", 100, 1), line("A", 99.99, 1)}, 0},
      {&byValue, {line("A", 100, 2)}, 20},
      // Lines of another ticket type are out of the product scope.
      {&byUnits, {line("A", 50, 2), line("B", 50, 5)}, 0},
  };
  for (const auto &t : thresholds) {
    const auto result = run(t.lines, {*t.promo}).result;
    EXPECT_DOUBLE_EQ(result.descontoTotal, t.discount) << t.promo->id.toStdString();
    // A promotion is listed as applied only when it actually yields a discount.
    EXPECT_EQ(result.promocoesAplicadas.size(), t.discount > 0 ? 1 : 0);
  }

  auto amount = promotion("v", QStringLiteral("FIXED_DISCOUNT"));
  // A fixed amount of 50 on a line worth 30 takes off only 30. The detail still quotes the
  // configured 50.
  amount.fixedDiscount = {FixedDiscountRule{{}, {}, {}, 50}};
  const auto small = run({line("A", 30, 1)}, {amount}).result;
  EXPECT_DOUBLE_EQ(small.descontoTotal, 30);
  EXPECT_EQ(small.promocoesAplicadas[0].detalhes, QStringLiteral("R$ 50 de desconto"));

  // FIXED_DATE discounts only lines dated on dataEspecifica: 20% of the 100 line, while the line
  // on the 21st keeps its price.
  auto dated = promotion("d", QStringLiteral("FIXED_DATE"));
  dated.dataEspecifica = QStringLiteral("2026-12-20");
  dated.fixedDiscount = {FixedDiscountRule{{}, {}, 20, {}}};
  const auto onDay =
      run({line("A", 100, 1, "2026-12-20"), line("A", 100, 1, "2026-12-21")}, {dated}).result;
  EXPECT_DOUBLE_EQ(onDay.descontoTotal, 20);
  EXPECT_EQ(onDay.promocoesAplicadas[0].detalhes,
            QStringLiteral("Data 2026-12-20 - 20% de desconto"));
  EXPECT_TRUE(run({line("A", 100, 1, "2026-12-21")}, {dated}).result.promocoesAplicadas.isEmpty());
}

TEST(PromotionEngine, BuyNGetMGivesGiftsWithinTheCap) {
  LotDirectory lots;
  // The lot's category name becomes the gift's loteNome.
  lots.lots.insert("lz", lot("cat-adulto", {}, "Adulto"));
  auto promo = promotion("b", QStringLiteral("BUY_N_GET_M"), true);
  promo.limiteCompra = 3;
  BuyNGetRule rule;
  rule.id = QStringLiteral("r1");
  rule.produtoCompraId = QStringLiteral("A");
  rule.quantidadeCompra = 2;
  rule.produtoGratisId = QStringLiteral("A");
  rule.produtoGratisNome = QStringLiteral("Tirolesa");
  rule.quantidadeGratis = 1;
  rule.precoProdutoGratis = 10;
  promo.buyNGetM = {rule};
  // 7 bought, 3 counted: one cycle, one free unit at the line's price.
  const auto output = run({line("A", 45, 7, "2026-12-20", "lz")}, {promo}, {}, &lots);
  const auto &result = output.result;
  ASSERT_EQ(result.brindes.size(), 1);
  EXPECT_EQ(result.brindes[0].quantidade, 1);
  EXPECT_DOUBLE_EQ(result.brindes[0].valorEconomizado, 45);
  EXPECT_EQ(result.brindes[0].loteId, QStringLiteral("lz"));
  EXPECT_EQ(result.brindes[0].loteNome, QStringLiteral("Adulto"));
  EXPECT_DOUBLE_EQ(result.descontoTotal, 0);
  EXPECT_EQ(result.promocoesAplicadas[0].detalhes, QStringLiteral("1 brindes"));

  // The cap leaves fewer paying units than one cycle: no gift, and it is reported.
  promo.limiteCompra = 1;
  // With a cap of 1, three units leave one paying unit, short of the 2 a cycle needs. The engine
  // records the reduction as a diagnostic.
  const auto capped = run({line("A", 45, 3, "2026-12-20", "lz")}, {promo}, {}, &lots);
  EXPECT_TRUE(capped.result.brindes.isEmpty());
  ASSERT_EQ(capped.diagnostics.size(), 1);
  EXPECT_EQ(capped.diagnostics[0].regrasAfetadas[0].toObject().value("motivo").toString(),
            QStringLiteral("cap limite_compra=1 reduziu pagantes descontaveis pra 1"));

  // Reported once even when the promotion competes (evaluated alone, then applied).
  promo.acumulavel = false;
  // A non-cumulative promotion goes through the competition step as well, yet the diagnostic must
  // not be duplicated.
  EXPECT_EQ(run({line("A", 45, 3, "2026-12-20", "lz")}, {promo}, {}, &lots).diagnostics.size(), 1);
  promo.acumulavel = true;
  // Fewer units than one purchase: no gift and nothing to report.
  promo.limiteCompra.reset();
  // One unit is below one purchase cycle even without a cap, and that is not reported as a cap
  // reduction.
  const auto few = run({line("A", 45, 1, "2026-12-20", "lz")}, {promo}, {}, &lots);
  EXPECT_TRUE(few.result.promocoesAplicadas.isEmpty());
  EXPECT_TRUE(few.diagnostics.isEmpty());

  // A gift of another category: the lot found for that category on the day, at its price; none
  // found, the first line's lot at the rule's gift price.
  auto kids = promo;
  // kids is copied after the cap reset, so 4 units form two cycles of 2 and give 2 gifts.
  kids.buyNGetM[0].categoriaGratisId = QStringLiteral("cat-kid");
  LotDirectory withKids = lots;
  withKids.lots.insert("kid-lot", lot("cat-kid", {}, "Infantil"));
  // The gift lot is keyed by ticket type, gift category and use day. Its price of 20 makes 2 × 20
  // = 40 saved.
  withKids.giftLots.insert(LotDirectory::giftLotKey("A", "cat-kid", "2026-12-20"),
                           GiftLot{QStringLiteral("kid-lot"), 20});
  const auto found = run({line("A", 45, 4, "2026-12-20", "lz")}, {kids}, {}, &withKids).result;
  ASSERT_EQ(found.brindes.size(), 1);
  EXPECT_EQ(found.brindes[0].quantidade, 2);
  EXPECT_EQ(found.brindes[0].loteId, QStringLiteral("kid-lot"));
  EXPECT_EQ(found.brindes[0].loteNome, QStringLiteral("Infantil"));
  EXPECT_DOUBLE_EQ(found.brindes[0].valorEconomizado, 40);
  // An entry holding nullopt counts as not found. The gift falls back to the first line's lot and
  // the rule's gift price of 10.
  withKids.giftLots.insert(LotDirectory::giftLotKey("A", "cat-kid", "2026-12-20"), std::nullopt);
  const auto missing = run({line("A", 45, 4, "2026-12-20", "lz")}, {kids}, {}, &withKids).result;
  ASSERT_EQ(missing.brindes.size(), 1);
  EXPECT_EQ(missing.brindes[0].loteId, QStringLiteral("lz"));
  EXPECT_DOUBLE_EQ(missing.brindes[0].valorEconomizado, 20);  // 2 × preco_produto_gratis

  // A purchase price below the line's is a discount on the first line.
  promo.limiteCompra.reset();
  // A purchase price of 40 against a line price of 45 takes 5 off each of the 2 units, which is
  // 10, and lowers the unit price to 40.
  promo.buyNGetM[0].precoCompra = 40;
  const auto priced = run({line("A", 45, 2, "2026-12-20", "lz")}, {promo}, {}, &lots).result;
  EXPECT_DOUBLE_EQ(priced.descontoTotal, 10);
  EXPECT_DOUBLE_EQ(priced.itens[0].precoFinal, 40);
}

TEST(PromotionEngine, ReturnTicketsAreValidOnLocalDaysFromTheUseDay) {
  auto promo = promotion("r", QStringLiteral("RETURN_TICKET"), true);
  BuyNGetRule rule;
  rule.produtoCompraId = QStringLiteral("A");
  rule.quantidadeCompra = 2;
  rule.produtoGratisId = QStringLiteral("A");
  rule.produtoGratisNome = QStringLiteral("Barco");
  rule.quantidadeGratis = 1;
  rule.precoProdutoGratis = 35;
  promo.buyNGetM = {rule};
  // Purchase weekdays 0 and 6 (Sunday and Saturday, matching the cases below), validity based on
  // the use day, 30 days long.
  promo.retornoConfig = ReturnConfig{{0, 6}, QStringLiteral("data_uso"), {}, 30};
  // Sunday 2026-12-20: a weekend purchase day.
  const auto result = run({line("A", 35, 2, "2026-12-20")}, {promo}).result;
  ASSERT_EQ(result.brindes.size(), 1);
  EXPECT_TRUE(result.brindes[0].isRetorno);
  EXPECT_FALSE(result.brindes[0].loteId);
  EXPECT_EQ(result.brindes[0].validoAte, QStringLiteral("2027-01-19"));
  // Tuesday is not a purchase day.
  EXPECT_TRUE(run({line("A", 35, 2, "2026-12-22")}, {promo}).result.brindes.isEmpty());
  // Counted from today when the base is not the use day.
  promo.retornoConfig->validadeBase = QStringLiteral("data_compra");
  // Counted from kToday, 2026-12-14 plus 30 days gives 2027-01-13.
  EXPECT_EQ(run({line("A", 35, 2, "2026-12-20")}, {promo}).result.brindes[0].validoAte,
            QStringLiteral("2027-01-13"));
}

TEST(PromotionEngine, CategoryPairDiscountsEveryOtherTicketOfAnAudience) {
  LotDirectory lots;
  for (const auto &id : {"l100", "l80", "l60"}) lots.lots.insert(id, lot("cat-a", "adulto"));
  lots.lots.insert("lkid", lot("cat-c", "crianca"));
  auto promo = promotion("p", QStringLiteral("CATEGORY_PAIR_DISCOUNT"));
  // 50% off, one paid ticket per discounted one, adult audience only, applied to the cheaper
  // ticket. The two child tickets are of another audience and are ignored.
  promo.categoryPair = {CategoryPairRule{50, 1, {"adulto"}, true}};
  const QList<PromotionInputLine> lines = {
      line("A", 100, 1, "2026-12-20", "l100"), line("A", 80, 1, "2026-12-20", "l80"),
      line("A", 60, 1, "2026-12-20", "l60"), line("A", 50, 2, "2026-12-20", "lkid")};
  // Adults at 100, 80 and 60 make one pair, 100 and 80. Half of the cheaper one is 40, and the 60
  // stays unpaired.
  const auto cheapest = run(lines, {promo}, {}, &lots).result;
  EXPECT_DOUBLE_EQ(cheapest.descontoTotal, 40);  // the 80
  EXPECT_EQ(cheapest.promocoesAplicadas[0].detalhes, QStringLiteral("50% no 2º ingresso (adulto)"));
  promo.categoryPair[0].descontoNoMaisBarato = false;
  EXPECT_DOUBLE_EQ(run(lines, {promo}, {}, &lots).result.descontoTotal, 80);  // 100 and 60

  // Every third ticket: four adults at 100, 80, 60 and 60 give half of the first 60.
  promo.categoryPair[0] = CategoryPairRule{50, 2, {}, true};
  const auto third =
      run({line("A", 100, 1, "2026-12-20", "l100"), line("A", 80, 1, "2026-12-20", "l80"),
           line("A", 60, 2, "2026-12-20", "l60"), line("A", 50, 2, "2026-12-20", "lkid")},
          {promo}, {}, &lots)
          .result;
  EXPECT_DOUBLE_EQ(third.descontoTotal, 30);  // the children are two, below a group of three
  EXPECT_EQ(third.promocoesAplicadas[0].detalhes,
            QStringLiteral("50% a cada 3º ingresso (adulto)"));
}

// The rule's loteId differs from the line's lot, but the category matches, so the line is capped
// at 70: (80 − 70) × 2 = 20.
TEST(PromotionEngine, FixedRateCeilsLotsOfTheRulesCategory) {
  LotDirectory lots;
  lots.lots.insert("kid-day", lot("cat-kid"));
  auto promo = promotion("f", QStringLiteral("TARIFA_FIXA"), true);
  FixedRateRule rule;
  rule.loteId = QStringLiteral("kid-reference");
  rule.categoriaLoteId = QStringLiteral("cat-kid");
  rule.precoFixo = 70;
  promo.tarifaFixa = {rule};
  const auto result = run({line("A", 80, 2, "2026-12-20", "kid-day")}, {promo}, {}, &lots).result;
  EXPECT_DOUBLE_EQ(result.descontoTotal, 20);
  EXPECT_DOUBLE_EQ(result.itens[0].precoFinal, 70);
  EXPECT_EQ(result.promocoesAplicadas[0].detalhes, QStringLiteral("Tarifa fixa (preço teto)"));

  // Weekday prices: Saturday has one, Sunday none (the line keeps its price despite preco_fixo).
  promo.tarifaFixa[0].precosPorDiaSemana = QJsonObject{{"6", 60}};
  EXPECT_DOUBLE_EQ(
      run({line("A", 80, 1, "2026-12-19", "kid-day")}, {promo}, {}, &lots).result.descontoTotal,
      20);
  EXPECT_TRUE(run({line("A", 80, 1, "2026-12-20", "kid-day")}, {promo}, {}, &lots)
                  .result.promocoesAplicadas.isEmpty());

  // A day whose limit would be passed keeps its price.
  promo.tarifaFixa[0].precosPorDiaSemana.reset();
  // The limit check rejects the whole line: not even one of its two units is discounted.
  promo.tarifaFixa[0].limitesData = QList<DayLimit>{{"2026-12-20", 9, 10}};
  EXPECT_TRUE(run({line("A", 80, 2, "2026-12-20", "kid-day")}, {promo}, {}, &lots)
                  .result.promocoesAplicadas.isEmpty());
}

TEST(PromotionEngine, OneNonCumulativePromotionThenTheCumulativeOnesOnTheRoomLeft) {
  const QList<PromotionInputLine> lines = {line("A", 100, 1)};
  // Equal benefit: the lower priority value wins, whatever the list order.
  auto equal = run(lines, {percentOff("two", 10, false, 2), percentOff("one", 10, false, 1)});
  ASSERT_EQ(equal.result.promocoesAplicadas.size(), 1);
  EXPECT_EQ(equal.result.promocoesAplicadas[0].promocaoId, QStringLiteral("one"));
  // A higher benefit wins over a better priority.
  auto best = run(lines, {percentOff("small", 10, false, 1), percentOff("big", 20, false, 5)});
  ASSERT_EQ(best.result.promocoesAplicadas.size(), 1);
  EXPECT_EQ(best.result.promocoesAplicadas[0].promocaoId, QStringLiteral("big"));

  // 60 non-cumulative, then 30 + 30 + 10 cumulative on a subtotal of 100: cut to the room.
  const auto stacked = run(lines, {percentOff("c2", 30, true, 2), percentOff("n", 60, false, 9),
                                   percentOff("c3", 10, true, 3), percentOff("c1", 30, true, 1)})
                           .result;
  QStringList order;
  QList<double> given;
  for (const auto &applied : stacked.promocoesAplicadas) {
    order << applied.promocaoId;
    given << applied.descontoValor;
  }
  EXPECT_EQ(order, (QStringList{"n", "c1", "c2", "c3"}));
  EXPECT_EQ(given, (QList<double>{60, 30, 10, 0}));
  EXPECT_DOUBLE_EQ(stacked.descontoTotal, 100);
  EXPECT_DOUBLE_EQ(stacked.total, 0);
}

TEST(PromotionEngine, AddOnPartCountsInTheBenefitAndTheGrant) {
  auto withAddons = percentOff("a", 10, false, 2);
  withAddons.aplicarEmAdicionais = true;
  // Only add-on a1 is eligible, so a2's 30 gets nothing.
  withAddons.adicionaisElegiveis = QStringList{"a1"};
  // Without the add-on part the other promotion would win (12 against 10).
  const auto result = run({line("A", 100, 1)}, {percentOff("b", 12, false, 1), withAddons},
                          {{"a1", 50}, {"a2", 30}})
                          .result;
  ASSERT_EQ(result.promocoesAplicadas.size(), 1);
  EXPECT_EQ(result.promocoesAplicadas[0].promocaoId, QStringLiteral("a"));
  EXPECT_DOUBLE_EQ(result.descontoTotal, 15);
  // The expected total is the ticket subtotal of 100 minus the whole 15, including the add-on
  // part.
  EXPECT_DOUBLE_EQ(result.total, 85);
  ASSERT_TRUE(result.adicionaisComDesconto);
  EXPECT_EQ(*result.adicionaisComDesconto, (QList<AddonDiscount>{{"a1", 5}}));

  // With no lines and no add-ons there is no add-on discount list, and the total is 0.
  const auto empty = run({}, {withAddons}).result;
  EXPECT_FALSE(empty.adicionaisComDesconto);
  EXPECT_DOUBLE_EQ(empty.total, 0);
}
