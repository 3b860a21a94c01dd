/*
 * Tests the pure pricing and listing rules on in-memory LodgingData built with the test builders,
 * using no backend. The tests follow one night through the chain: the season that covers it, the
 * rate picked by plan, type, season and weekday, the occupancy price within that rate, and the BAR
 * level reached from that night's sales. They then cover listing (capacity, sale windows, units
 * left and plan restrictions), promotions chosen by the largest money discount, tax and PIX
 * totals, and the calendar-day helpers. Each test fills only the parts of the data it needs and
 * checks worked numbers.
 */
#include "app/lodging/lodging_rates.h"
#include "lodging_builders.h"

#include <gtest/gtest.h>

using namespace velatto::lodging;
using namespace velatto::testing::lodging;

namespace {

// January 2025: the 10th is a Friday, the 11th a Saturday, the 12th a Sunday.
const QDate kThu9(2025, 1, 9);
const QDate kFri10(2025, 1, 10);

// "-" marks a night that no season covers, so the case table below can spell out that outcome.
QString seasonName(const LodgingData &data, const QDate &night) {
  const Season *season = seasonOf(data, night);
  return season ? season->nome : QStringLiteral("-");
}

}  // namespace

TEST(LodgingSeasons, PriorityWeekdaysInclusiveEndAndTies) {
  LodgingData data;
  // Each season takes an id, name, first and last day, priority, weekday list and, in some tests,
  // the allowed plans. Weekdays count from Sunday as 0, so days({5, 6}) means Friday and Saturday.
  // A season given kNoDays still covers every day.
  data.seasons = {season("verao", "Verão", "2025-01-10", "2025-01-20", 2),
                  season("fds", "Fim de semana", "2025-01-01", "2025-01-31", 5, days({5, 6})),
                  season("empate", "Empate", "2025-01-12", "2025-01-12", 2),
                  season("vazia", "Dias vazios", "2025-01-22", "2025-01-22", 9, kNoDays)};
  struct Case {
    QDate night;
    const char *expected;
  };
  const std::vector<Case> cases = {
      {kThu9, "-"},                           // before the summer, not a weekend night
      {kFri10, "Fim de semana"},              // both: priority 5 beats 2
      {QDate(2025, 1, 11), "Fim de semana"},  // Saturday
      {QDate(2025, 1, 12), "Verão"},          // Sunday: tie at 2, the first read wins
      {QDate(2025, 1, 20), "Verão"},          // the last day is inclusive
      {QDate(2025, 1, 21), "-"},              // the day after the end
      {QDate(2025, 1, 22), "Dias vazios"},    // an empty weekday list means every day
  };
  // The night is streamed into the failure message, so a failing row names its date.
  for (const auto &c : cases)
    EXPECT_EQ(seasonName(data, c.night), QString::fromUtf8(c.expected))
        << c.night.toString(Qt::ISODate).toStdString();
}

TEST(LodgingNightPrices, RateChainOverAStayAcrossTheWeekend) {
  // Thu 9 … Mon 13: no season, weekend season (Fri, Sat over the summer's lower priority), summer
  // on Sunday (its Sunday rate) and Monday (its every-day rate).
  LodgingData data = twoPlans();
  // The weekend season has the higher priority, but its weekday list leaves out Sunday and Monday.
  // The summer season starts on the 11th, so it takes over on those nights.
  data.seasons = {season("fds", "Fim de semana", "2025-01-01", "2025-01-31", 5, days({5, 6})),
                  season("verao", "Verão", "2025-01-11", "2025-01-20", 2)};
  // Each rate takes a plan, type, season, weekday list and occupancy map. A rate limited to
  // certain weekdays wins over the season's every-day rate on those weekdays.
  data.rates = {rate("flex", "std", {}, {}, {{"2", 200}}),
                rate("flex", "std", "fds", days({5, 6}), {{"2", 300}}),
                rate("flex", "std", "verao", {}, {{"2", 260}}),
                rate("flex", "std", "verao", days({0}), {{"2", 280}}),
                // a season rate for no weekday at all never matches
                rate("flex", "std", "fds", kNoDays, {{"2", 999}}),
                // the PIX plan has no season rates: season nights use its plain rate
                rate("pix", "std", {}, {}, {{"2", 150}})};
  // Five nights: the 9th to the 13th, with the 14th as check-out.
  const Stay stay{kThu9, QDate(2025, 1, 14)};
  // The last argument is the sale date. It matters only for BAR levels and promotions, and neither
  // is set up here.
  const auto flex = stayPrice(data, "std", "flex", adults(2), stay, {}, QDate(2025, 1, 1));
  ASSERT_TRUE(flex);
  struct Night {
    double valor;
    const char *season;
  };
  const std::vector<Night> expected = {
      {200, ""}, {300, "fds"}, {300, "fds"}, {280, "verao"}, {260, "verao"}};
  ASSERT_EQ(flex->diarias.size(), qsizetype(expected.size()));
  for (qsizetype i = 0; i < flex->diarias.size(); ++i) {
    EXPECT_DOUBLE_EQ(flex->diarias[i].valorDiaria, expected[i].valor) << i;
    EXPECT_EQ(flex->diarias[i].temporadaId.value_or(QString()),
              QString::fromUtf8(expected[i].season))
        << i;
  }
  EXPECT_DOUBLE_EQ(flex->total, 1340);
  EXPECT_FALSE(flex->semTarifa());

  const auto pix = stayPrice(data, "std", "pix", adults(2), stay, {}, QDate(2025, 1, 1));
  ASSERT_TRUE(pix);
  // With no PIX rate tied to a season, all five nights fall back to the plain 150, giving 750.
  EXPECT_DOUBLE_EQ(pix->total, 5 * 150);
}

TEST(LodgingNightPrices, ANightWithoutARateMakesTheStayUnsellable) {
  LodgingData data = twoPlans();
  data.seasons = {season("fds", "Fim de semana", "2025-01-01", "2025-01-31", 5, days({5, 6}))};
  // Only a weekend rate: Thursday has nothing to price it.
  data.rates = {rate("flex", "std", "fds", days({5, 6}), {{"2", 300}})};
  // An unpriced night still yields a price object. The gap shows up as the night's semTarifa flag
  // with a value of 0, and the stay as a whole reports semTarifa.
  const auto price =
      stayPrice(data, "std", "flex", adults(2), Stay{kThu9, QDate(2025, 1, 11)}, {}, kThu9);
  ASSERT_TRUE(price);
  EXPECT_TRUE(price->diarias[0].semTarifa);
  EXPECT_DOUBLE_EQ(price->diarias[0].valorDiaria, 0);
  EXPECT_FALSE(price->diarias[1].semTarifa);
  EXPECT_TRUE(price->semTarifa());
  // A rate that has no price for this occupancy is no rate either.
  data.rates = {rate("flex", "std", {}, {}, {{"3", 300}})};
  // The map has a price only for three people, and two people are never priced upward from it.
  EXPECT_TRUE(
      stayPrice(data, "std", "flex", adults(2), Stay{kThu9, kFri10}, {}, kThu9)->semTarifa());
  // Nothing without a valid stay.
  EXPECT_FALSE(stayPrice(data, "std", "flex", adults(2), Stay{kFri10, kFri10}, {}, kThu9));
  EXPECT_FALSE(stayPrice(data, "std", "flex", adults(2), Stay{kFri10, kThu9}, {}, kThu9));
}

TEST(LodgingPlans, ARestrictedSeasonLeavesOnlyItsPlans) {
  LodgingData data = twoPlans();
  // The holiday season allows only the flex plan. A plan is dropped when any night of the stay
  // falls in such a season.
  data.seasons = {season("feriado", "Feriado", "2025-01-11", "2025-01-12", 5, {}, {"flex"})};
  data.rates = {rate("flex", "std", {}, {}, {{"2", 200}}), rate("pix", "std", {}, {}, {{"2", 180}}),
                rate("pix", "suite", {}, {}, {{"2", 300}})};
  // Lists the ids of the plans offered for a type and stay, in plan order.
  const auto ids = [&data](const QString &type, const Stay &stay) {
    QStringList out;
    for (const RatePlan *plan : plansOfType(data, type, stay)) out << plan->id;
    return out;
  };
  struct Case {
    const char *name;
    QString type;
    Stay stay;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {"before the holiday both plans", "std", Stay{kThu9, QDate(2025, 1, 11)}, {"flex", "pix"}},
      {"a night in the holiday keeps the allowed plan",
       "std",
       Stay{kFri10, QDate(2025, 1, 12)},
       {"flex"}},
      {"the season's last day is inclusive",
       "std",
       Stay{QDate(2025, 1, 12), QDate(2025, 1, 13)},
       {"flex"}},
      {"without a stay every plan with a rate", "std", Stay{}, {"flex", "pix"}},
      {"only the plans with a rate for the type", "suite", Stay{kThu9, kFri10}, {"pix"}},
      {"the restricted season removes the suite's only plan",
       "suite",
       Stay{kFri10, QDate(2025, 1, 12)},
       {}},
      {"a type without any rate offers every plan", "chale", Stay{kThu9, kFri10}, {"flex", "pix"}},
  };
  for (const auto &c : cases) EXPECT_EQ(ids(c.type, c.stay), c.expected) << c.name;
}

TEST(LodgingListing, CapacityUnitsWindowsAndPlans) {
  LodgingData data = twoPlans();
  data.rates = {rate("flex", "std", {}, {}, {{"2", 200}}),
                rate("flex", "suite", {}, {}, {{"2", 400}}),
                rate("flex", "chale", {}, {}, {{"4", 500}})};
  // A window with no type applies to the whole tenant. A type's own window replaces the tenant's
  // window for that type rather than adding to it.
  data.windows = {window({}, "2025-01-01", "2025-01-31"),
                  // the suite has a window of its own, so the tenant's does not count for it
                  window("suite", "2025-01-05", "2025-01-10")};
  const Stay stay{kThu9, QDate(2025, 1, 11)};
  StayFigures figures;
  // An empty but present units map means known figures with no rows, which is different from the
  // unset map used for unknown units further down.
  figures.units = UnitsByType{};
  const auto names = [&](const Stay &s, const Occupancy &o, const StayFigures &f) {
    QStringList out;
    for (const auto &listed : listedTypes(data, s, o, f)) out << listed.type->id;
    return out;
  };
  // the suite's own window ends on the 10th: a stay whose last night is the 10th fits
  EXPECT_EQ(names(stay, adults(2), figures), (QStringList{"std", "suite", "chale"}));
  // From the 10th to the 12th the last night is the 11th, which is outside the suite's window. The
  // suite drops even though the tenant's window covers it.
  EXPECT_EQ(names(Stay{kFri10, QDate(2025, 1, 12)}, adults(2), figures),
            (QStringList{"std", "chale"}));

  // capacity: std holds 2 adults + 1 child (3 in all); the chalet 6
  EXPECT_EQ(names(stay, withChildren(2, {4}), figures), (QStringList{"std", "chale"}));
  EXPECT_EQ(names(stay, withChildren(3, {}), figures), (QStringList{"chale"}));
  // Seven people exceed even the chalet's six.
  EXPECT_EQ(names(stay, withChildren(4, {1, 2, 3}), figures), QStringList{});
  // without a stay only capacity counts
  EXPECT_EQ(names(Stay{}, withChildren(2, {4}), figures), (QStringList{"std", "chale"}));

  // units: a stop-sell night or a night without units removes the type; nights without rows pass
  StayFigures closed = figures;
  (*closed.units)["std"][kFri10] = UnitsRow{10, 3, true};
  (*closed.units)["chale"][kThu9] = UnitsRow{4, 0, false};
  (*closed.units)["suite"][kThu9] = UnitsRow{2, 1, false};
  EXPECT_EQ(names(stay, adults(2), closed), (QStringList{"suite"}));
  EXPECT_EQ(unitsLeft(*data.type("suite"), stay, closed).unidades, 1);
  EXPECT_EQ(unitsLeft(*data.type("std"), stay, closed).availability, Availability::SoldOut);

  // unknown units (the read failed or has not come): listed, but as unknown
  const StayFigures unknown;
  const auto listed = listedTypes(data, stay, adults(2), unknown);
  ASSERT_EQ(listed.size(), 3);
  for (const auto &entry : listed) EXPECT_EQ(entry.units.availability, Availability::Unknown);

  // no window at all: never listed
  data.windows.clear();
  EXPECT_EQ(names(stay, adults(2), figures), QStringList{});
}

TEST(LodgingUnitsLeft, SmallestOverTheNightsFromTheTypesUnits) {
  // A standard room with ten units in all; the listing test describes this type as 2 adults plus 1
  // child, 3 in all.
  const AccommodationType std = roomType("std", 2, 1, 3, 10);
  // The nights are the 9th, 10th and 11th; the 12th is the check-out day.
  const Stay stay{kThu9, QDate(2025, 1, 12)};
  struct Case {
    const char *name;
    QList<std::pair<QDate, UnitsRow>> rows;
    Availability availability;
    int unidades;
  };
  const std::vector<Case> cases = {
      {"no rows: every unit", {}, Availability::Available, 10},
      {"the smallest night",
       {{kThu9, {10, 6, false}}, {kFri10, {10, 2, false}}},
       Availability::Available,
       2},
      {"a night with none", {{kFri10, {10, 0, false}}}, Availability::SoldOut, 0},
      {"a stop-sell night", {{QDate(2025, 1, 11), {10, 8, true}}}, Availability::SoldOut, 0},
      {"the checkout day does not count",
       {{QDate(2025, 1, 12), {10, 0, true}}},
       Availability::Available,
       10},
  };
  for (const auto &c : cases) {
    StayFigures figures;
    figures.units = UnitsByType{};
    // Rows are keyed by type id first and then by day.
    for (const auto &[day, row] : c.rows) (*figures.units)["std"][day] = row;
    const UnitsLeft left = unitsLeft(std, stay, figures);
    EXPECT_EQ(left.availability, c.availability) << c.name;
    EXPECT_EQ(left.unidades, c.unidades) << c.name;
  }
}

TEST(LodgingOccupancy, PayingPersonsFreeChildrenAndExtraPersons) {
  // Keys are numbers of paying people. The price used is the one at the highest key not above the
  // count. "extra" is added per person only beyond the 4 price: six people give 400 + 2 × 50 =
  // 500.
  const QJsonObject map{{"1", 200}, {"2", 250}, {"4", 400}, {"extra", 50}};
  const QJsonObject withThree{{"1", 200}, {"2", 250}, {"3", 320}, {"4", 400}, {"extra", 50}};
  const RatePlan none = plan("p");
  // The plan builder takes the number of free children and their age limit; none frees nobody.
  const RatePlan oneUpTo6 = plan("p", 1, 6);
  const RatePlan twoUpTo6 = plan("p", 2, 6);
  struct Case {
    const char *name;
    QJsonObject map;
    RatePlan plan;
    Occupancy occupancy;
    double expected;
  };
  const std::vector<Case> cases = {
      {"one person", map, none, adults(1), 200},
      {"three persons pay the 2 price", map, none, adults(3), 250},
      {"four persons", map, none, adults(4), 400},
      {"six persons: 4 price plus two extras", map, none, withChildren(4, {10, 12}), 500},
      {"five without an extra price: the 4 price", QJsonObject{{"2", 250}, {"4", 400}}, none,
       adults(5), 400},
      {"five without a 4 price: the 2 price", QJsonObject{{"2", 250}, {"extra", 50}}, none,
       adults(5), 250},
      {"only a 1 price", QJsonObject{{"1", 120}}, none, adults(2), 120},
      {"the child aged 4 is free, the one aged 8 pays", withThree, oneUpTo6,
       withChildren(2, {4, 8}), 320},
      {"the age limit is inclusive", withThree, oneUpTo6, withChildren(2, {6, 9}), 320},
      {"one free child at most", withThree, oneUpTo6, withChildren(2, {3, 5}), 320},
      {"two free children", withThree, twoUpTo6, withChildren(2, {3, 5}), 250},
      {"above the age nobody is free", withThree, twoUpTo6, withChildren(1, {7, 7}), 320},
      {"a limit of 0 frees nobody", withThree, plan("p", 1, 0), withChildren(2, {2}), 320},
      {"no ages given: nobody free", withThree, oneUpTo6, Occupancy{2, 1, {}}, 320},
      {"free children above four persons", map, oneUpTo6, withChildren(4, {2, 10}), 450},
  };
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(priceByOccupancy(c.map, c.plan, c.occupancy), c.expected) << c.name;
}

TEST(LodgingBarLevels, ProgressionsTriggersAndTheLoopGuard) {
  // Levels A, B, C of the plan's set-up; the season starts on 1 February; 20 units in all.
  struct Case {
    const char *name;
    QList<BarProgression> progressions;
    int sold;
    QDate today;
    const char *level;
    const char *trigger;
  };
  const QDate early(2025, 1, 10);  // 22 days ahead
  const QDate late(2025, 1, 25);   // 7 days ahead
  const std::vector<Case> cases = {
      {"quantity moves A to B, occupancy moves B back to A, A was visited: A",
       {progression("A", "B", 10, {}, {}), progression("B", "A", {}, {}, 50)},
       12,
       early,
       "A",
       "ocupacao_percentual"},
      {"without the way back: B",
       {progression("A", "B", 10, {}, {})},
       12,
       early,
       "B",
       "quantidade"},
      {"below the quantity: A", {progression("A", "B", 10, {}, {})}, 9, early, "A", ""},
      {"days ahead hold late",
       {progression("A", "B", {}, 10, {})},
       0,
       late,
       "B",
       "dias_antecedencia"},
      {"days ahead do not hold early", {progression("A", "B", {}, 10, {})}, 0, early, "A", ""},
      {"occupancy 55 % holds at 50",
       {progression("A", "B", {}, {}, 50)},
       11,
       early,
       "B",
       "ocupacao_percentual"},
      {"occupancy is rounded down: 9 of 20 is 45 %",
       {progression("A", "B", {}, {}, 46)},
       9,
       early,
       "A",
       ""},
      {"quantity is tested first", {progression("A", "B", 5, 30, 10)}, 5, early, "B", "quantidade"},
      {"a chain moves twice",
       {progression("A", "B", 5, {}, {}), progression("B", "C", {}, {}, 50)},
       10,
       early,
       "C",
       "ocupacao_percentual"},
      {"a destination outside the levels does not move",
       {progression("A", "X", 1, {}, {})},
       5,
       early,
       "A",
       ""},
      {"only the first progression of a level counts",
       {progression("A", "B", 50, {}, {}), progression("A", "C", 1, {}, {})},
       10,
       early,
       "A",
       ""},
  };
  for (const auto &c : cases) {
    LodgingData data = barSetUp(c.progressions);
    const Season &season = data.seasons[0];
    // The pick is made for the flex plan in the season from the sold count and the sale date, and
    // comes back with the level and its trigger name.
    const auto pick = barLevelOf(data, "flex", season, c.sold, c.today);
    ASSERT_TRUE(pick) << c.name;
    EXPECT_EQ(pick->level->id, QString::fromUtf8(c.level)) << c.name;
    EXPECT_EQ(pick->trigger, QString::fromUtf8(c.trigger)) << c.name;
  }
  // No set-up for the plan, or an initial level that is not one of its levels: no level.
  LodgingData data = barSetUp({});
  // There is no BAR set-up for the PIX plan. Likewise, an initial level id that is not among the
  // plan's levels yields no pick.
  EXPECT_FALSE(barLevelOf(data, "pix", data.seasons[0], 0, early));
  data.seasonBars[0].barInicialId = "X";
  EXPECT_FALSE(barLevelOf(data, "flex", data.seasons[0], 0, early));
}

TEST(LodgingBarLevels, ConsecutiveNightsFollowTheirOwnSales) {
  // A → B at 10 sold, B → C from 75 % occupancy; C has no rate for the type: the season's rate.
  LodgingData data =
      barSetUp({progression("A", "B", 10, {}, {}), progression("B", "C", {}, {}, 75)});
  data.barRates = {barRate("A", "std", {{"2", 300}}), barRate("B", "std", {{"2", 350}}),
                   barRate("C", "suite", {{"2", 999}})};
  data.rates = {rate("flex", "std", "alta", {}, {{"2", 280}}),
                rate("flex", "std", {}, {}, {{"2", 200}})};
  const QDate first(2025, 2, 3);
  const QHash<QDate, int> sold{{first, 4}, {first.addDays(1), 10}, {first.addDays(2), 16}};
  // Traced: 4 sold keeps A at 300. 10 sold moves to B, but 10 of 20 is 50 %, below 75, so B at
  // 350. 16 sold reaches B, then 80 % moves to C, whose only rate is for the suite, so the night
  // takes the season's 280 over the plain 200. The sum is 930.
  const auto price = stayPrice(data, "std", "flex", adults(2), Stay{first, first.addDays(3)}, sold,
                               QDate(2025, 1, 1));
  ASSERT_TRUE(price);
  ASSERT_EQ(price->diarias.size(), 3);
  EXPECT_DOUBLE_EQ(price->diarias[0].valorDiaria, 300);
  EXPECT_EQ(price->diarias[0].bar->nome, QStringLiteral("Nível A"));
  EXPECT_DOUBLE_EQ(price->diarias[1].valorDiaria, 350);
  EXPECT_DOUBLE_EQ(price->diarias[2].valorDiaria, 280);  // level C falls back to the season's rate
  EXPECT_EQ(price->diarias[2].bar->nome, QStringLiteral("Nível C"));
  EXPECT_DOUBLE_EQ(price->total, 930);
}

TEST(LodgingPromotions, TheLargestDiscountOfTheEligibleOnesApplies) {
  // Four nights at R$ 100 (two adults), sold on 2025-01-05.
  const QDate today(2025, 1, 5);
  const Stay stay{QDate(2025, 1, 6), QDate(2025, 1, 10)};
  // Tiers give a night range and a percent: nights 1–2 at 0 % and the third night on at the given
  // percent.
  const auto tiered = [](const char *id, double percent) {
    return promotion(id, {tier(1, 2, 0), tier(3, {}, percent)}, {scope("std")});
  };
  const auto flat = [](const char *id, double percent) {
    return promotion(id, {tier(1, {}, percent)}, {scope("std")});
  };
  struct Case {
    const char *name;
    QList<DailyPromotion> promotions;
    const char *applied;  // empty: none
    QList<double> nights;
  };
  DailyPromotion anchoredOut = tiered("ancora-fora", 20);
  // An anchor night inside the stay replaces the stay-period check, so produtoFim is ignored when
  // the anchor is set.
  anchoredOut.noiteAncora = QDate(2025, 1, 12);
  DailyPromotion anchoredIn = flat("ancora", 10);
  anchoredIn.noiteAncora = QDate(2025, 1, 8);
  anchoredIn.produtoFim = QDate(2025, 1, 7);  // ignored with an anchor night
  DailyPromotion pixOnly = flat("pix", 50);
  pixOnly.apenasPix = true;
  DailyPromotion saleEnded = flat("encerrada", 50);
  saleEnded.vendaFim = QDate(2025, 1, 4);
  DailyPromotion saleEndsToday = flat("hoje", 15);
  saleEndsToday.vendaFim = today;
  DailyPromotion stayTooEarly = flat("cedo", 50);
  stayTooEarly.produtoInicio = QDate(2025, 1, 7);
  DailyPromotion stayTooLate = flat("tarde", 50);
  stayTooLate.produtoFim = QDate(2025, 1, 8);
  DailyPromotion otherPlan = flat("outro-plano", 50);
  otherPlan.escopo = {scope("std", "pix")};
  DailyPromotion noTiers = flat("sem-faixas", 50);
  noTiers.tiers.clear();
  // Promotions are compared by money taken off the 400: tiered 20 % on nights 3 and 4 removes 40,
  // flat 13.75 % removes 55. An equal amount keeps the one listed first.
  const std::vector<Case> cases = {
      {"tiers 1-2 0 %, 3+ 20 %: only nights 3 and 4",
       {tiered("faixas", 20)},
       "faixas",
       {100, 100, 80, 80}},
      {"R$ 40 against R$ 55: the larger wins",
       {tiered("faixas", 20), flat("plana", 13.75)},
       "plana",
       {86.25, 86.25, 86.25, 86.25}},
      {"an equal discount keeps the earlier",
       {tiered("faixas", 20), flat("plana", 10)},
       "faixas",
       {100, 100, 80, 80}},
      {"an anchor night outside the stay gives nothing", {anchoredOut}, "", {100, 100, 100, 100}},
      {"an anchor night inside the stay", {anchoredIn}, "ancora", {90, 90, 90, 90}},
      {"PIX-only promotions never price the nights", {pixOnly}, "", {100, 100, 100, 100}},
      {"the sale period ended yesterday", {saleEnded}, "", {100, 100, 100, 100}},
      {"the sale period ends today", {saleEndsToday}, "hoje", {85, 85, 85, 85}},
      {"the first night is before the stay period", {stayTooEarly}, "", {100, 100, 100, 100}},
      {"the last night is after the stay period", {stayTooLate}, "", {100, 100, 100, 100}},
      {"scoped to another plan", {otherPlan}, "", {100, 100, 100, 100}},
      {"no tiers", {noTiers}, "", {100, 100, 100, 100}},
  };
  for (const auto &c : cases) {
    LodgingData data = twoPlans();
    data.rates = {rate("flex", "std", {}, {}, {{"2", 100}})};
    data.promotions = c.promotions;
    const auto price = stayPrice(data, "std", "flex", adults(2), stay, {}, today);
    ASSERT_TRUE(price) << c.name;
    // An empty expected id means no promotion was applied.
    const QString applied = QString::fromUtf8(c.applied);
    EXPECT_EQ(price->promocaoId.value_or(QString()), applied) << c.name;
    EXPECT_DOUBLE_EQ(price->totalSemPromo, 400) << c.name;
    double total = 0;
    for (qsizetype i = 0; i < c.nights.size(); ++i) {
      const StayNight &night = price->diarias[i];
      EXPECT_DOUBLE_EQ(night.valorDiaria, c.nights[i]) << c.name << " night " << i + 1;
      // Only nights actually reduced carry the promotion id and their original price. A 0 % tier
      // night keeps neither.
      const bool discounted = c.nights[i] < 100;
      EXPECT_EQ(night.promocaoId.has_value(), discounted) << c.name << " night " << i + 1;
      EXPECT_EQ(night.valorDiariaOriginal.value_or(0), discounted ? 100 : 0) << c.name;
      total += c.nights[i];
    }
    EXPECT_DOUBLE_EQ(price->total, total) << c.name;
  }
}

TEST(LodgingPromotions, ExtraFreeChildrenRepriceTheNights) {
  // Two adults and a child of 3 on a plan without free children: 3 paying (R$ 260); the promotion
  // frees one child up to 5 (R$ 200) and takes 10 % from the 3rd night.
  LodgingData data = twoPlans();
  data.rates = {rate("flex", "std", {}, {}, {{"2", 200}, {"3", 260}})};
  // The promotion frees one child aged up to 5, but only when it applies at all, which here takes
  // a third night.
  DailyPromotion kids = promotion("kids", {tier(3, {}, 10)}, {scope("std")});
  kids.promoCriancasGratisQtd = 1;
  kids.promoCriancasGratisIdadeMax = 5;
  data.promotions = {kids};
  const QDate today(2025, 1, 5);
  const auto price = stayPrice(data, "std", "flex", withChildren(2, {3}),
                               Stay{QDate(2025, 1, 6), QDate(2025, 1, 9)}, {}, today);
  ASSERT_TRUE(price);
  // Without the promotion three people pay 260 for three nights, giving 780.
  EXPECT_DOUBLE_EQ(price->totalSemPromo, 780);
  EXPECT_DOUBLE_EQ(price->diarias[0].valorDiaria, 200);
  EXPECT_DOUBLE_EQ(price->diarias[1].valorDiaria, 200);
  EXPECT_DOUBLE_EQ(price->diarias[2].valorDiaria, 180);
  // With one child freed, two people pay 200 on every night, and the third night loses another 10
  // % to 180. The sum is 580.
  EXPECT_DOUBLE_EQ(price->total, 580);
  // A two-night stay reaches no tier: no free child either.
  const auto shortStay = stayPrice(data, "std", "flex", withChildren(2, {3}),
                                   Stay{QDate(2025, 1, 6), QDate(2025, 1, 8)}, {}, today);
  EXPECT_FALSE(shortStay->promocaoId);
  // Two nights reach no tier, so the promotion is not applied and its free child is lost. Two
  // nights at 260 give 520.
  EXPECT_DOUBLE_EQ(shortStay->total, 520);
}

TEST(LodgingTotals, TaxAndThePixPrice) {
  struct Case {
    const char *name;
    double taxa;
    bool pixAtivo;
    double pix;
    double comImposto, comImpostoPix, semPromo, semPromoPix, descontoPix;
  };
  // Nights 100, 100, 80, 80 after the promotion (total 360, 400 before).
  const std::vector<Case> cases = {
      {"5 % tax, 10 % PIX", 5, true, 10, 378, 340.2, 420, 378, 10},
      {"PIX discount switched off", 5, false, 10, 378, 378, 420, 420, 0},
      {"no tax", 0, true, 5, 360, 342, 400, 380, 5},
  };
  for (const auto &c : cases) {
    LodgingData data = twoPlans();
    data.plans[0].taxaImpostoPercentual = c.taxa;
    data.plans[0].descontoPixAtivo = c.pixAtivo;
    data.plans[0].descontoPixPercentual = c.pix;
    data.rates = {rate("flex", "std", {}, {}, {{"2", 100}})};
    data.promotions = {promotion("faixas", {tier(1, 2, 0), tier(3, {}, 20)}, {scope("std")})};
    const auto price =
        stayPrice(data, "std", "flex", adults(2), Stay{QDate(2025, 1, 6), QDate(2025, 1, 10)}, {},
                  QDate(2025, 1, 5));
    ASSERT_TRUE(price);
    EXPECT_DOUBLE_EQ(price->total, 360) << c.name;
    EXPECT_NEAR(price->valorComImposto, c.comImposto, 1e-9) << c.name;
    EXPECT_NEAR(price->valorComImpostoPix, c.comImpostoPix, 1e-9) << c.name;
    EXPECT_NEAR(price->valorComImpostoSemPromo, c.semPromo, 1e-9) << c.name;
    EXPECT_NEAR(price->valorComImpostoPixSemPromo, c.semPromoPix, 1e-9) << c.name;
    EXPECT_DOUBLE_EQ(price->descontoPix, c.descontoPix) << c.name;
    EXPECT_DOUBLE_EQ(price->taxa, c.taxa) << c.name;
  }
}

TEST(LodgingDays, RowDaysAndStays) {
  // A timestamp yields its date part. A null value or non-date text yields an invalid date.
  EXPECT_EQ(dayOf(QJsonValue("2025-01-20")), QDate(2025, 1, 20));
  EXPECT_EQ(dayOf(QJsonValue("2025-01-20T12:00:00+00:00")), QDate(2025, 1, 20));
  EXPECT_FALSE(dayOf(QJsonValue()).isValid());
  EXPECT_FALSE(dayOf(QJsonValue("amanhã")).isValid());
  // Calendar days, never 24-hour steps: the nights across the end of daylight saving time.
  const Stay stay = stayOf("2018-02-16", "2018-02-19");
  // Nights are counted as calendar days between check-in and check-out, and the check-out day is
  // not a night.
  EXPECT_EQ(stay.nights(), 3);
  EXPECT_EQ(stay.nightDays(),
            (QList<QDate>{QDate(2018, 2, 16), QDate(2018, 2, 17), QDate(2018, 2, 18)}));
  // The 12th is a Sunday, numbered 0, and the 11th a Saturday, numbered 6. This is the numbering
  // that weekday lists such as days({5, 6}) use.
  EXPECT_EQ(weekdayOf(QDate(2025, 1, 12)), 0);
  EXPECT_EQ(weekdayOf(QDate(2025, 1, 11)), 6);
}
