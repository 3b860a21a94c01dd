/*
 * Prices camping stays from CampingData with no I/O. campingPrice finds the area and its
 * seasonless rate and checks the minimum nights. It then prices the stay either as a package
 * spread evenly over the nights, or as a nightly base raised by each night's season surcharge.
 * packagePrice reads package tables keyed by night counts; campingSurcharge chooses the season for
 * a night; campingUnits counts what one reservation consumes.
 */
#include "app/lodging/camping_rates.h"

#include "app/sales/common/money.h"

#include <algorithm>
#include <map>

namespace velatto::lodging {

using sales::money::roundToCents;

namespace {

// The fallback handed to numberOf for the rate's `criancas_gratis_ate_idade`.
constexpr int kDefaultFreeChildAge = 5;

}  // namespace

CampingRate campingRateFromRow(const QJsonObject &row) {
  return CampingRate{row.value(QLatin1StringView("acomodacao_id")).toString(),
                     row.value(QLatin1StringView("valores_pessoas")).toObject(),
                     static_cast<int>(numberOf(row.value(QLatin1StringView("diaria_minima"))))};
}

const AccommodationType *CampingData::area(const QString &id) const {
  const auto it = std::ranges::find(areas, id, &AccommodationType::id);
  return it == areas.end() ? nullptr : &*it;
}

double packagePrice(const QJsonObject &pacotes, const QString &kind, int nights) {
  std::map<int, double> byNights;
  // Keys that are not integers are skipped. std::map keeps night counts sorted for the lookups
  // below.
  for (auto it = pacotes.constBegin(); it != pacotes.constEnd(); ++it) {
    bool ok = false;
    const int key = it.key().toInt(&ok);
    if (!ok) continue;
    byNights[key] = numberOf(it.value().toObject().value(kind));
  }
  // An empty or all non-numeric table prices at 0.
  if (byNights.empty()) return 0;
  if (const auto exact = byNights.find(nights); exact != byNights.end()) return exact->second;
  const auto largest = std::prev(byNights.end());
  // Below the largest key: with keys {2: 100, 4: 180}, 3 nights gives 100 (key 2), and 1 night
  // gives 100 (the smallest key).
  if (nights < largest->first) {
    // The largest key not above the nights, else the smallest key.
    auto below = byNights.upper_bound(nights);
    return below == byNights.begin() ? below->second : std::prev(below)->second;
  }
  // A single key scales proportionally. For example, {2: 100} for 5 nights gives 100 / 2 * 5 =
  // 250.
  if (byNights.size() == 1) return roundToCents(largest->second / largest->first * nights);
  const auto second = std::prev(largest);
  // Above the largest key the price extends along the slope of the two largest keys. {2: 100, 4:
  // 180} gives slope 40, so 6 nights cost 180 + 40 * 2 = 260.
  const double slope = (largest->second - second->second) / (largest->first - second->first);
  return roundToCents(largest->second + slope * (nights - largest->first));
}

double campingSurcharge(const QList<Season> &seasons, const QDate &night) {
  const Season *best = nullptr;
  for (const Season &season : seasons) {
    // Seasons without both dates never apply. The bounds are inclusive on both ends.
    if (!season.dataInicio.isValid() || !season.dataFim.isValid()) continue;
    if (night < season.dataInicio || night > season.dataFim) continue;
    // Strict > keeps the earlier season on equal priority. Seasons are loaded ordered by id, so
    // the lower id wins a tie.
    if (!best || season.prioridade > best->prioridade) best = &season;
  }
  return best ? best->acrescimoPercentual : 0;
}

int campingUnits(const AccommodationType &area, int adultos, int criancas) {
  // Only `capacidadeEm` "pessoa" counts persons, adults and children alike; any other value takes
  // one spot.
  return area.capacidadeEm == u"pessoa" ? adultos + criancas : 1;
}

std::expected<CampingPrice, CampingRefusal> campingPrice(const CampingData &data,
                                                         const QString &areaId, const Stay &stay,
                                                         int adultos,
                                                         const QList<int> &idadesCriancas) {
  using Kind = CampingRefusal::Kind;
  if (!stay.valid()) return std::unexpected(CampingRefusal{Kind::InvalidStay});
  const AccommodationType *area = data.area(areaId);
  if (!area) return std::unexpected(CampingRefusal{Kind::UnknownArea});
  const auto found = data.rates.constFind(areaId);
  if (found == data.rates.constEnd()) return std::unexpected(CampingRefusal{Kind::NoRate});
  const CampingRate &rate = *found;
  const int nights = stay.nights();
  // For example, a minimum of 3 with a 2-night stay is refused with MinimumNights carrying 3.
  if (rate.diariaMinima > 0 && rate.diariaMinima > nights)
    return std::unexpected(CampingRefusal{Kind::MinimumNights, rate.diariaMinima});

  const QJsonObject &valores = rate.valoresPessoas;
  const int criancas = static_cast<int>(idadesCriancas.size());
  CampingPrice price;
  price.unidades = campingUnits(*area, adultos, criancas);
  const QList<QDate> days = stay.nightDays();

  if (area->basePreco == kPorPacote) {
    const QJsonObject pacotes = valores.value(QLatin1StringView("pacotes")).toObject();
    // A package area whose rate has no `pacotes` counts as having no rate.
    if (pacotes.isEmpty()) return std::unexpected(CampingRefusal{Kind::NoRate});
    const double adult = packagePrice(pacotes, QStringLiteral("adulto"), nights);
    const double child = packagePrice(pacotes, QStringLiteral("crianca"), nights);
    price.total = roundToCents(adultos * adult + criancas * child);
    // The last night absorbs the rounding. For example, total 100 over 3 nights gives 33.33, 33.33
    // and 33.34.
    const double each = roundToCents(price.total / nights);
    double spread = 0;
    for (int i = 0; i < nights; ++i) {
      const bool last = i == nights - 1;
      const double valor = last ? roundToCents(price.total - spread) : each;
      spread += valor;
      price.diarias.append(CampingNight{days[i], valor});
    }
    return price;
  }

  const int freeAge = static_cast<int>(numberOf(
      valores.value(QLatin1StringView("criancas_gratis_ate_idade")), kDefaultFreeChildAge));
  // Only children strictly older than freeAge pay. With freeAge 5, ages [3, 5, 7] give one paying
  // child.
  const auto paying = static_cast<int>(
      std::ranges::count_if(idadesCriancas, [freeAge](int age) { return age > freeAge; }));
  double base = 0;
  if (area->basePreco == kPorPessoa) {
    base = adultos * numberOf(valores.value(QLatin1StringView("valor_adulto"))) +
           paying * numberOf(valores.value(QLatin1StringView("valor_crianca")));
  } else if (area->basePreco == kPorVaga) {
    // Only persons above the area's capacity pay extra. For example, capacity 4 with 3 adults and
    // 2 paying children gives beyond 1.
    const int beyond = std::max(0, adultos + paying - area->capacidadeTotal());
    base = numberOf(valores.value(QLatin1StringView("valor_vaga"))) +
           numberOf(valores.value(QLatin1StringView("valor_pessoa_extra"))) * beyond;
  } else {
    // An unrecognised `basePreco` is refused as having no rate.
    return std::unexpected(CampingRefusal{Kind::NoRate});
  }
  // Written as !(base > 0) so zero, negative and NaN bases are all refused.
  if (!(base > 0)) return std::unexpected(CampingRefusal{Kind::NoRate});
  for (const QDate &night : days) {
    // Each night is rounded before summing. For example, base 80 with a 25 % surcharge gives
    // 100.00 for that night.
    const double valor = roundToCents(base * (1 + campingSurcharge(data.seasons, night) / 100));
    price.diarias.append(CampingNight{night, valor});
    price.total += valor;
  }
  return price;
}

}  // namespace velatto::lodging
