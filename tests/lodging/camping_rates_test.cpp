/*
 * Tests the camping price rules on a small fixed park and the package price function on its own.
 * campingPark gives one area for each pricing basis (per person, per spot, per package), two
 * overlapping seasons and one rate per area. The first test runs a table of stays through
 * campingPrice and checks each night's value, the total and the units consumed. The second test
 * checks the refusals, the refusal texts and how a package total is split across its nights. The
 * third test calls packagePrice directly with small maps keyed by night count.
 */
#include "app/lodging/camping_rates.h"
#include "app/lodging/camping_catalogue.h"
#include "lodging_builders.h"

#include <gtest/gtest.h>

using namespace velatto::lodging;
using namespace velatto::testing::lodging;

namespace {

// Three areas, one per pricing basis, a 20 % camping season from 2025-01-11 (priority 1) and a
// 50 % one on the 12th only that ranks lower (priority 0).
CampingData campingPark() {
  CampingData data;
  // roomType takes id, adults, children, total occupancy and units in that order, so bosque holds
  // up to 8 adults, 6 children and 12 people in all.
  AccommodationType bosque = roomType("bosque", 8, 6, 12, 30);
  bosque.basePreco = kPorPessoa;
  bosque.capacidadeEm = QStringLiteral("pessoa");
  AccommodationType vaga = roomType("vaga", 4, 4, 4, 12);
  vaga.basePreco = kPorVaga;
  AccommodationType pacote = roomType("pacote", 4, 4, 6, 8);
  pacote.basePreco = kPorPacote;
  data.areas = {bosque, vaga, pacote};
  data.plan = CampingPlan{"camping", 3};
  Season alta = season("alta", "Alta", "2025-01-11", "2025-01-20", 1);
  alta.acrescimoPercentual = 20;
  Season baixa = season("baixa", "Baixa", "2025-01-12", "2025-01-12", 0);
  baixa.acrescimoPercentual = 50;
  data.seasons = {alta, baixa};
  data.rates.insert(
      "bosque", CampingRate{"bosque", QJsonObject{{"valor_adulto", 60}, {"valor_crianca", 30}}, 1});
  // The trailing 2 is the minimum stay that the refusals test expects for this area: one night
  // gives MinimumNights with 2.
  data.rates.insert("vaga", CampingRate{"vaga",
                                        QJsonObject{{"valor_vaga", 120},
                                                    {"valor_pessoa_extra", 25},
                                                    {"criancas_gratis_ate_idade", 3}},
                                        2});
  // Package prices are keyed by night count as strings ("2", "4"), with a price for each kind of
  // person under each key.
  data.rates.insert(
      "pacote",
      CampingRate{"pacote",
                  QJsonObject{{"pacotes",
                               QJsonObject{{"2", QJsonObject{{"adulto", 100}, {"crianca", 40}}},
                                           {"4", QJsonObject{{"adulto", 180}, {"crianca", 70}}}}}},
                  2});
  return data;
}

// A Friday. Of a two-night stay from here, the night of the 10th falls before the 20 % season and
// the night of the 11th falls inside it.
const QDate kFri10(2025, 1, 10);

}  // namespace

// Traces for the expectations: per person, 2 × 60 + 30 = 150, then 150 × 1.2 = 180. Per spot, 120
// + 25 = 145, then × 1.2 = 174. Higher priority, 60 × 1.2 = 72.
TEST(CampingRates, EachBasisWithMinimumNightsAndTheSeasonSurcharge) {
  const CampingData data = campingPark();
  struct Case {
    const char *name;
    const char *area;
    int nights;
    int adultos;
    QList<int> idades;
    // Per-person areas consume one unit for each guest (2 + 2 gives 4); spot and package areas
    // consume 1.
    QList<double> expected;  // per night
    int unidades;
  };
  const std::vector<Case> cases = {
      // 2 × 60 + the child of 8 (the one of 3 is free up to 5); 20 % from the 11th
      {"per person", "bosque", 2, 2, {3, 8}, {150, 180}, 4},
      {"per person, a child of exactly 5 is free", "bosque", 1, 1, {5}, {60}, 2},
      // the spot, plus one person beyond 4 (the child of 2 is free up to 3)
      {"per spot", "vaga", 2, 4, {10, 2}, {145, 174}, 1},
      {"per spot within its capacity", "vaga", 2, 2, {}, {120, 144}, 1},
      // the 12th is in both seasons: the higher priority's 20 % applies, not the 50 %
      {"the season of higher priority", "bosque", 1, 1, {}, {72}, 1},
      // 260 per adult for 6 nights (180 + 2 × 40), children 70 + 2 × 15 = 100; no surcharge
      {"package beyond the largest key", "pacote", 6, 1, {4}, {60, 60, 60, 60, 60, 60}, 1},
      // 3 nights: the 2-night package; every child pays
      {"package between keys", "pacote", 3, 2, {1}, {80, 80, 80}, 1},
  };
  for (const auto &c : cases) {
    // Only the priority case starts on the 12th, and it is picked out by its name. Every other
    // case starts on kFri10.
    const QDate checkin =
        QString::fromUtf8(c.name) == u"the season of higher priority" ? QDate(2025, 1, 12) : kFri10;
    const auto price =
        campingPrice(data, c.area, Stay{checkin, checkin.addDays(c.nights)}, c.adultos, c.idades);
    ASSERT_TRUE(price) << c.name;
    ASSERT_EQ(price->diarias.size(), c.expected.size()) << c.name;
    double total = 0;
    for (qsizetype i = 0; i < c.expected.size(); ++i) {
      EXPECT_DOUBLE_EQ(price->diarias[i].valor, c.expected[i]) << c.name << " night " << i + 1;
      total += c.expected[i];
    }
    // The total is compared with the sum of the expected nights, within 1e-9, so the nights must
    // add up to it.
    EXPECT_NEAR(price->total, total, 1e-9) << c.name;
    EXPECT_EQ(price->unidades, c.unidades) << c.name;
  }
}

TEST(CampingRates, RefusalsAndTheNightsOfAPackageAddUpToItsTotal) {
  CampingData data = campingPark();
  // The refusal kind and its minimum nights are packed into one int (kind × 100 + nights), so a
  // single EXPECT_EQ checks both. A priced stay gives -1.
  const auto refusal = [&data](const char *area, int nights) {
    const auto price = campingPrice(data, area, Stay{kFri10, kFri10.addDays(nights)}, 2, {});
    return price ? -1 : static_cast<int>(price.error().kind) * 100 + price.error().minimumNights;
  };
  using Kind = CampingRefusal::Kind;
  EXPECT_EQ(refusal("vaga", 1), int(Kind::MinimumNights) * 100 + 2);
  EXPECT_EQ(refusal("vaga", 2), -1);
  EXPECT_EQ(refusal("pacote", 1), int(Kind::MinimumNights) * 100 + 2);
  // A stay of zero nights is refused as invalid before any area rule is applied.
  EXPECT_EQ(refusal("bosque", 0), int(Kind::InvalidStay) * 100);
  EXPECT_EQ(refusal("nenhuma", 2), int(Kind::UnknownArea) * 100);
  // The area still exists but has no rate, which yields NoRate rather than UnknownArea.
  data.rates.remove("bosque");
  EXPECT_EQ(refusal("bosque", 2), int(Kind::NoRate) * 100);
  EXPECT_EQ(campingRefusalText(CampingRefusal{Kind::MinimumNights, 3}),
            QStringLiteral("Estadia mínima de 3 noites."));
  EXPECT_EQ(campingRefusalText(CampingRefusal{Kind::NoRate}), QStringLiteral("Área sem tarifa"));

  // 260 over 6 nights: 43.33 five times and the remainder, 43.35, on the last.
  data.rates["pacote"].valoresPessoas =
      QJsonObject{{"pacotes", QJsonObject{{"2", QJsonObject{{"adulto", 100}}},
                                          {"4", QJsonObject{{"adulto", 180}}}}}};
  const auto price = campingPrice(data, "pacote", Stay{kFri10, kFri10.addDays(6)}, 1, {});
  ASSERT_TRUE(price);
  EXPECT_DOUBLE_EQ(price->total, 260);
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(price->diarias[i].valor, 43.33);
  EXPECT_DOUBLE_EQ(price->diarias[5].valor, 43.35);
}

TEST(CampingRates, PackagePricesByNights) {
  // "two" has keys 2 and 4 (slope 40 a night between them); "one" has the single key 3.
  const QJsonObject two{{"2", QJsonObject{{"adulto", 100}}}, {"4", QJsonObject{{"adulto", 180}}}};
  const QJsonObject one{{"3", QJsonObject{{"adulto", 100}}}};
  struct Case {
    const char *name;
    QJsonObject map;
    int nights;
    double expected;
  };
  // Traces: 6 nights gives 180 + 2 × 40 = 260. With one key, 100 × 4 / 3 = 133.333…, which is cut
  // to cents as 133.33.
  const std::vector<Case> cases = {
      {"exact key", two, 4, 180},
      {"between keys: the lower key", two, 3, 100},
      {"below every key: the smallest", two, 1, 100},
      {"beyond: along the slope of the two largest", two, 6, 260},
      {"one key only: proportional, to cents", one, 4, 133.33},
      {"a kind without a price", QJsonObject{{"2", QJsonObject{{"crianca", 10}}}}, 2, 0},
  };
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(packagePrice(c.map, QStringLiteral("adulto"), c.nights), c.expected) << c.name;
}
