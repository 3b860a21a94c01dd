#include "app/lodging/lodging_rates.h"
#include "tests/lodging/lodging_builders.h"

#include <benchmark/benchmark.h>

// Pricing a 14-night stay for every type listed for it, on data shaped like the demo park's
// (backend/sql/seed/0500_demo_lodging.sql): three room types, two plans, plain, weekend,
// high-season and holiday rates, a best-available-rate set-up with two progressions and three
// competing stay promotions. The stay runs into the high season and the holiday, so every night
// goes through seasons, levels and the promotions. Budget: under 1 ms for the whole listing.
using namespace velatto::lodging;
using namespace velatto::testing::lodging;

namespace {

const QDate kToday(2026, 12, 15);

QString day(int offset) {
  return kToday.addDays(offset).toString(Qt::ISODate);
}

LodgingData demoPark() {
  LodgingData data;
  data.types = {roomType("std", 2, 1, 3, 10), roomType("chale", 4, 3, 6, 4),
                roomType("master", 2, 0, std::nullopt, 2)};
  data.plans = {plan("flex", 1, 6), plan("pix")};
  data.plans[0].taxaImpostoPercentual = 5;
  data.plans[0].descontoPixAtivo = true;
  data.plans[0].descontoPixPercentual = 5;
  data.plans[1].taxaImpostoPercentual = 5;
  data.plans[1].descontoPixAtivo = true;
  data.plans[1].descontoPixPercentual = 10;
  data.seasons = {
      season("fds", "Fim de semana", day(-30), day(180), 2, days({5, 6})),
      season("alta", "Alta temporada", day(20), day(40), 3),
      season("feriado", "Feriado prolongado", day(25), day(28), 5, std::nullopt, {"flex"})};
  const QJsonObject room{{"1", 180}, {"2", 220}, {"3", 260}};
  const QJsonObject family{{"2", 350}, {"4", 450}, {"extra", 60}};
  for (const QString type : {"std", "chale", "master"}) {
    const QJsonObject prices = type == u"chale" ? family : room;
    data.rates.append(rate("flex", type, std::nullopt, std::nullopt, prices));
    data.rates.append(rate("flex", type, "fds", days({5, 6}), prices));
    data.rates.append(rate("flex", type, "alta", std::nullopt, prices));
    data.rates.append(rate("flex", type, "feriado", std::nullopt, prices));
    data.rates.append(rate("pix", type, std::nullopt, std::nullopt, prices));
  }
  data.barConfigs = {BarConfig{"cfg", "flex"}};
  data.barLevels = {BarLevel{"b1", "cfg", "BAR 1", 1, {}}, BarLevel{"b2", "cfg", "BAR 2", 2, {}},
                    BarLevel{"b3", "cfg", "BAR 3", 3, {}}};
  data.seasonBars = {SeasonBar{"sb", "alta", "cfg", "b1"}};
  data.progressions = {progression("b1", "b2", std::nullopt, 30, std::nullopt),
                       progression("b2", "b3", std::nullopt, std::nullopt, 50)};
  data.barRates = {barRate("b1", "std", room), barRate("b2", "std", room),
                   barRate("b3", "std", room), barRate("b2", "chale", family)};
  data.windows = {window(std::nullopt, day(-1), day(365)), window("master", day(0), day(60))};
  DailyPromotion stayLonger = promotion("fique", {tier(1, 2, 0), tier(3, std::nullopt, 25)},
                                        {scope("std"), scope("chale", "flex")});
  DailyPromotion flat = promotion("dez", {tier(1, std::nullopt, 10)}, {scope("std")});
  DailyPromotion pixOnly = promotion("pix", {tier(1, std::nullopt, 20)}, {scope("std")});
  pixOnly.apenasPix = true;
  data.promotions = {stayLonger, flat, pixOnly};
  return data;
}

void BM_PriceEveryListedType(benchmark::State &state) {
  const LodgingData data = demoPark();
  const Stay stay{kToday.addDays(15), kToday.addDays(29)};
  StayFigures figures;
  figures.units = UnitsByType{};
  for (int i = 0; i < 14; ++i) {
    const QDate night = stay.checkin.addDays(i);
    (*figures.units)["std"][night] = UnitsRow{10, 10 - i % 5, false};
    figures.sold[night] = i;
  }
  const Occupancy occupancy{2, 0, {}};  // every type of the park takes it
  for (auto _ : state) {
    double sum = 0;
    for (const auto &listed : listedTypes(data, stay, occupancy, figures)) {
      for (const RatePlan *p : listed.plans) {
        const auto price =
            stayPrice(data, listed.type->id, p->id, occupancy, stay, figures.sold, kToday);
        sum += price->valorComImposto;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PriceEveryListedType)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
