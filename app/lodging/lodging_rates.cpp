/*
 * Works out which accommodation types and rate plans are offered for a stay, and what each night
 * and the whole stay cost. It uses only the loaded LodgingData, the per-stay figures and a given
 * day, and keeps no state between calls. listedTypes filters types by capacity, per-night units,
 * sale windows and allowed plans; plansOfType and planAllowed lean on seasonOf for the season
 * restrictions. stayPrice prices each night through nightPrice, which tries a best-available-rate
 * level from barLevelOf before the plan's season and seasonless rates. It then applies the
 * eligible daily promotion with the largest total discount and derives tax and PIX totals.
 * discountOf calls back into nightPrice with a plan raised by the promotion's free children, so
 * promotion savings follow the same night rules.
 */
#include "app/lodging/lodging_rates.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace velatto::lodging {

namespace {

// Caps how many progression steps barLevelOf follows for one night; together with the visited set
// it ends any level graph that loops back on itself.
constexpr int kMaxBarPasses = 20;

// Reads the price stored under the person count as a decimal key, e.g. 3 persons reads "3". A
// missing or null key gives none; numeric strings count through optionalNumber, other values also
// give none.
std::optional<double> priceFor(const QJsonObject &valores, int persons) {
  const QJsonValue value = valores.value(QString::number(persons));
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  return optionalNumber(value);
}

// Folds missing, unreadable, zero and negative prices into 0, so callers can test "> 0" to mean a
// usable price.
double positivePrice(const QJsonObject &valores, int persons) {
  const double price = priceFor(valores, persons).value_or(0);
  return price > 0 ? price : 0;
}

// The first row whose weekdays list the night's, else the first for every day. An empty list
// never matches.
template <typename Row>
const Row *byWeekday(const QList<const Row *> &rows, int weekday) {
  for (const Row *row : rows) {
    if (listsWeekday(row->diasSemana, weekday)) return row;
  }
  // A second pass, so a weekday-specific row wins over a general row even when the general row
  // comes earlier in the list.
  for (const Row *row : rows) {
    if (!row->diasSemana) return row;
  }
  return nullptr;
}

// An invalid bound leaves that side open, so two invalid dates accept every day; valid bounds are
// inclusive.
bool withinDays(const QDate &day, const QDate &from, const QDate &to) {
  return (!from.isValid() || day >= from) && (!to.isValid() || day <= to);
}

// A plan as a promotion with extra free children sees it.
RatePlan withExtraFreeChildren(const RatePlan &plan, const DailyPromotion &promotion) {
  // Works on a copy so the caller's plan keeps its limits; counts add up while the age limit takes
  // the larger, e.g. plan 1 child up to 5 plus promotion 1 up to 8 gives 2 children up to 8.
  RatePlan raised = plan;
  raised.criancasGratisQtd = plan.criancasGratisQtd + promotion.promoCriancasGratisQtd;
  raised.criancasGratisIdadeMax =
      std::max(plan.criancasGratisIdadeMax, promotion.promoCriancasGratisIdadeMax);
  return raised;
}

bool eligible(const DailyPromotion &promotion, const QString &typeId, const QString &planId,
              const Stay &stay, const QDate &today) {
  // Promotions restricted to PIX or without any tier are never applied by this pricing.
  if (promotion.apenasPix || promotion.tiers.isEmpty()) return false;
  // The sale period is checked against today, not against the stay's nights.
  if (!withinDays(today, promotion.vendaInicio, promotion.vendaFim)) return false;
  // Product dates only bound the stay when there is no anchor night; with an anchor, discountOf
  // instead requires that night to be in the stay.
  if (!promotion.noiteAncora.isValid()) {
    if (promotion.produtoInicio.isValid() && stay.checkin < promotion.produtoInicio) return false;
    if (promotion.produtoFim.isValid() && stay.lastNight() > promotion.produtoFim) return false;
  }
  // The scope must name this type and either leave the plan open or name this plan.
  return std::ranges::any_of(promotion.escopo, [&](const PromotionScope &scope) {
    return scope.acomodacaoId == typeId &&
           (!scope.planoTarifarioId || *scope.planoTarifarioId == planId);
  });
}

// The first tier whose holds() accepts the 1-based night number; tiers are sorted by
// numeroDiariaMin when read, so overlapping tiers resolve to the lowest minimum. None when no tier
// covers the night.
const PromotionTier *tierOf(const DailyPromotion &promotion, int night) {
  const auto it = std::ranges::find_if(promotion.tiers,
                                       [night](const PromotionTier &t) { return t.holds(night); });
  return it == promotion.tiers.end() ? nullptr : &*it;
}

// One promotion's worth over a stay: the summed discount and one discount per night, indexed like
// the nights list.
struct PromotionNights {
  double total = 0;
  QList<double> discounts;  // per night
};

PromotionNights discountOf(const LodgingData &data, const DailyPromotion &promotion,
                           const RatePlan &plan, const QString &typeId, const Occupancy &occupancy,
                           const QList<NightPrice> &nights, const QHash<QDate, int> &sold,
                           const QDate &today) {
  PromotionNights result;
  // Zero-filled to the night count so stayPrice can index a discount for every night even when the
  // promotion yields nothing.
  result.discounts = QList<double>(nights.size(), 0);
  // An anchor night outside the stay makes the whole promotion worth 0, not just that night.
  if (promotion.noiteAncora.isValid() && std::ranges::none_of(nights, [&](const NightPrice &n) {
        return n.data == promotion.noiteAncora;
      }))
    return result;

  // The promotion's free children apply only when some night of the stay falls in a tier, e.g. a
  // 2-night stay against a single tier starting at night 3 gets none.
  bool anyTier = false;
  for (int k = 1; k <= nights.size(); ++k) anyTier = anyTier || tierOf(promotion, k) != nullptr;
  const bool freeChildren =
      promotion.promoCriancasGratisQtd > 0 && promotion.promoCriancasGratisIdadeMax > 0 && anyTier;
  const RatePlan raised = withExtraFreeChildren(plan, promotion);

  for (int i = 0; i < nights.size(); ++i) {
    const NightPrice &night = nights[i];
    double reduced = night.valor;
    if (freeChildren) {
      // Reprices the night with the raised plan, passing that night's sold count so the same BAR
      // level is chosen as for the original price; only a lower positive result is taken.
      const double repriced =
          nightPrice(data, raised, typeId, occupancy, night.data, sold.value(night.data), today)
              .valor;
      if (repriced > 0 && repriced < night.valor) reduced = repriced;
    }
    const PromotionTier *tier = tierOf(promotion, i + 1);
    const double percent = tier ? tier->descontoPercentual : 0;
    // The saving from free children plus the tier percent of what remains: a night at 500 repriced
    // to 400 under a 10% tier gives 100 + 40 = 140. A night outside every tier still keeps its
    // free-children saving.
    const double discount = (night.valor - reduced) + reduced * percent / 100;
    result.discounts[i] = discount;
    result.total += discount;
  }
  return result;
}

}  // namespace

// --- seasons and plans ------------------------------------------------------------------------

const Season *seasonOf(const LodgingData &data, const QDate &night) {
  const Season *best = nullptr;
  for (const Season &season : data.seasons) {
    if (!season.covers(night)) continue;
    if (!best || season.prioridade > best->prioridade) best = &season;
  }
  return best;
}

bool planAllowed(const LodgingData &data, const Stay &stay, const QString &planId) {
  // Each night's season is checked on its own; a night without a season, or in a season with an
  // empty allowed list, allows every plan.
  for (const QDate &night : stay.nightDays()) {
    const Season *season = seasonOf(data, night);
    if (season && !season->planosPermitidos.isEmpty() && !season->planosPermitidos.contains(planId))
      return false;
  }
  return true;
}

QList<const RatePlan *> plansOfType(const LodgingData &data, const QString &typeId,
                                    const Stay &stay) {
  QList<const RatePlan *> withRate;
  for (const RatePlan &plan : data.plans) {
    // Any rate row for the type and plan counts, whatever its season or weekdays, so a listed plan
    // can still find no price on a given night.
    if (std::ranges::any_of(data.rates, [&](const Rate &rate) {
          return rate.acomodacaoId == typeId && rate.planoTarifarioId == plan.id;
        }))
      withRate.append(&plan);
  }
  // A type with no rate row at all falls back to every plan.
  if (withRate.isEmpty()) {
    for (const RatePlan &plan : data.plans) withRate.append(&plan);
  }
  // Without a valid stay there are no nights to check, so season restrictions are not applied.
  if (!stay.valid()) return withRate;
  QList<const RatePlan *> allowed;
  for (const RatePlan *plan : withRate) {
    if (planAllowed(data, stay, plan->id)) allowed.append(plan);
  }
  return allowed;
}

// --- listing ----------------------------------------------------------------------------------

bool fitsCapacity(const AccommodationType &type, const Occupancy &occupancy) {
  // Both the combined and the separate limits must hold, e.g. 2 adults and 2 children fail against
  // a total of 3 even when each separate maximum is 2.
  return occupancy.adultos + occupancy.criancas <= type.capacidadeTotal() &&
         occupancy.adultos <= type.maxAdultos && occupancy.criancas <= type.maxCriancas;
}

bool inSaleWindow(const LodgingData &data, const AccommodationType &type, const Stay &stay) {
  // A window with an invalid start or end never covers; the stay must lie wholly inside, judged by
  // its first and last night.
  const auto covers = [&stay](const SaleWindow &w) {
    return w.dataInicio.isValid() && w.dataFim.isValid() && w.dataInicio <= stay.checkin &&
           w.dataFim >= stay.lastNight();
  };
  const bool ownWindows = std::ranges::any_of(
      data.windows, [&](const SaleWindow &w) { return w.acomodacaoId == type.id; });
  return std::ranges::any_of(data.windows, [&](const SaleWindow &w) {
    return (ownWindows ? w.acomodacaoId == type.id : !w.acomodacaoId) && covers(w);
  });
}

UnitsLeft unitsLeft(const AccommodationType &type, const Stay &stay, const StayFigures &figures) {
  // An absent unit count means a single unit.
  const int all = type.quantidadeUnidades.value_or(1);
  if (!stay.valid()) return UnitsLeft{Availability::Available, all};
  // A null units map means the units are not known yet, so the type is reported Unknown with 0
  // rather than assumed free.
  if (!figures.units) return UnitsLeft{Availability::Unknown, 0};
  const auto rows = figures.units->value(type.id);
  int left = all;
  for (const QDate &night : stay.nightDays()) {
    const auto it = rows.constFind(night);
    // A night without a row does not limit the count; the type's own total stands for it.
    if (it == rows.constEnd()) continue;
    if (it->stopSell) return UnitsLeft{Availability::SoldOut, 0};
    // The minimum over the nights, e.g. 5 units with nights showing 3 and 2 leaves 2.
    left = std::min(left, it->unidadesDisponiveis);
    if (left <= 0) return UnitsLeft{Availability::SoldOut, 0};
  }
  // Reached with the full count when no night has a row, so a type declaring 0 units ends SoldOut
  // with 0.
  return UnitsLeft{left > 0 ? Availability::Available : Availability::SoldOut, std::max(left, 0)};
}

QList<ListedType> listedTypes(const LodgingData &data, const Stay &stay, const Occupancy &occupancy,
                              const StayFigures &figures) {
  QList<ListedType> listed;
  for (const AccommodationType &type : data.types) {
    if (!fitsCapacity(type, occupancy)) continue;
    // Units and plans are worked out once and kept on the entry for the filters below and for the
    // caller.
    ListedType entry{&type, unitsLeft(type, stay, figures), plansOfType(data, type.id, stay)};
    if (stay.valid()) {
      if (figures.units) {
        const auto rows = figures.units->value(type.id);
        // A stop-sell or exhausted night drops the type; a type SoldOut only because its own unit
        // count is 0 and no night has a row still passes this test.
        const bool closedNight = std::ranges::any_of(stay.nightDays(), [&rows](const QDate &n) {
          const auto it = rows.constFind(n);
          return it != rows.constEnd() && (it->stopSell || it->unidadesDisponiveis <= 0);
        });
        if (closedNight) continue;
      }
      if (!inSaleWindow(data, type, stay)) continue;
      // An empty plan list means no plan is allowed on every night, so the type cannot be priced.
      if (entry.plans.isEmpty()) continue;
    }
    listed.append(std::move(entry));
  }
  return listed;
}

// --- prices -----------------------------------------------------------------------------------

int freeChildren(int quantidade, int idadeMax, const Occupancy &occupancy) {
  // Only the listed ages are counted, e.g. limits of 1 child up to 5 with ages 3, 4 and 9: two are
  // young enough, capped at 1.
  if (quantidade <= 0 || idadeMax <= 0 || occupancy.idadesCriancas.isEmpty()) return 0;
  const auto young = std::ranges::count_if(occupancy.idadesCriancas,
                                           [idadeMax](int age) { return age <= idadeMax; });
  return std::min(static_cast<int>(young), quantidade);
}

double priceByOccupancy(const QJsonObject &valoresPessoas, const RatePlan &plan,
                        const Occupancy &occupancy) {
  const int free = freeChildren(plan.criancasGratisQtd, plan.criancasGratisIdadeMax, occupancy);
  // Free children come off the children only, never below 0; adults always pay. 2 adults and 2
  // children with one free read the key "3".
  const int paying = occupancy.adultos + std::max(0, occupancy.criancas - free);
  // A present own key is returned as stored, even 0 or below, without trying the fallbacks.
  if (const auto own = priceFor(valoresPessoas, paying)) return *own;
  // Above four persons with a positive "4" price: 6 paying with "4" at 400 and "extra" at 50 gives
  // 400 + 50 × 2 = 500. Otherwise "2", then "1"; none of them gives 0.
  const double four = positivePrice(valoresPessoas, 4);
  if (paying > 4 && four > 0) {
    const double extra = numberOf(valoresPessoas.value(QLatin1StringView("extra")));
    return four + extra * (paying - 4);
  }
  if (const double two = positivePrice(valoresPessoas, 2); two > 0) return two;
  return positivePrice(valoresPessoas, 1);
}

std::optional<BarPick> barLevelOf(const LodgingData &data, const QString &planId,
                                  const Season &season, int sold, const QDate &today) {
  // Only the first set-up for the plan and the first season link for that set-up and season are
  // used.
  const auto config = std::ranges::find(data.barConfigs, planId, &BarConfig::planoTarifarioId);
  if (config == data.barConfigs.end()) return std::nullopt;
  const auto seasonBar = std::ranges::find_if(data.seasonBars, [&](const SeasonBar &sb) {
    return sb.temporadaId == season.id && sb.barConfigId == config->id;
  });
  if (seasonBar == data.seasonBars.end()) return std::nullopt;

  QList<const BarLevel *> candidates;
  for (const BarLevel &level : data.barLevels) {
    if (level.barConfigId == config->id) candidates.append(&level);
  }
  const auto levelById = [&candidates](const QString &id) -> const BarLevel * {
    const auto it = std::ranges::find(candidates, id, &BarLevel::id);
    return it == candidates.end() ? nullptr : *it;
  };
  // The initial level must be one of the set-up's levels.
  BarPick pick{levelById(seasonBar->barInicialId), {}};
  if (!pick.level) return std::nullopt;

  // Days from today to the season's start, never negative, so once the season has begun every
  // night counts as 0 days ahead.
  const qint64 ahead = std::max<qint64>(0, today.daysTo(season.dataInicio));
  int totalUnits = 0;
  // Types without a unit count add nothing here; a tenant total of 0 becomes 1 so the percentage
  // never divides by zero.
  for (const AccommodationType &type : data.types)
    totalUnits += type.quantidadeUnidades.value_or(0);
  if (totalUnits == 0) totalUnits = 1;
  // Floored and capped at 100, e.g. 7 sold of 20 units gives 35.
  const int occupancy = std::min(100, static_cast<int>(std::floor(sold * 100.0 / totalUnits)));

  QSet<QString> visited;
  // At each level only the first progression whose origin matches is tried; triggers are tested as
  // quantity, days ahead, then occupancy, and the first that fires names the move. The walk stops
  // at a repeated level, at the pass cap, or when nothing fires.
  for (int pass = 0; pass < kMaxBarPasses; ++pass) {
    if (visited.contains(pick.level->id)) break;
    visited.insert(pick.level->id);
    const auto progression = std::ranges::find_if(data.progressions, [&](const BarProgression &p) {
      return p.temporadaBarId == seasonBar->id && p.barOrigemId == pick.level->id;
    });
    if (progression == data.progressions.end()) break;
    const BarLevel *destination = levelById(progression->barDestinoId);
    QString moved;
    if (destination) {
      if (progression->triggerQuantidade && sold >= *progression->triggerQuantidade) {
        moved = QStringLiteral("quantidade");
      } else if (progression->triggerDiasAntecedencia &&
                 ahead <= *progression->triggerDiasAntecedencia) {
        moved = QStringLiteral("dias_antecedencia");
      } else if (progression->triggerOcupacaoPercentual &&
                 occupancy >= *progression->triggerOcupacaoPercentual) {
        moved = QStringLiteral("ocupacao_percentual");
      }
    }
    // A destination outside the set-up's levels leaves moved empty, so the pick stays where it is.
    if (moved.isEmpty()) break;
    pick = BarPick{destination, moved};
  }
  return pick;
}

NightPrice nightPrice(const LodgingData &data, const RatePlan &plan, const QString &typeId,
                      const Occupancy &occupancy, const QDate &night, int sold,
                      const QDate &today) {
  NightPrice price;
  price.data = night;
  price.season = seasonOf(data, night);
  const int weekday = weekdayOf(night);

  // BAR pricing only applies inside a season; without a pick, without a weekday-matching level
  // rate, or with a level price of 0, the plan's own rates are tried below.
  if (price.season) {
    price.bar = barLevelOf(data, plan.id, *price.season, sold, today);
    if (price.bar) {
      QList<const BarRate *> levelRates;
      for (const BarRate &rate : data.barRates) {
        if (rate.barNivelId == price.bar->level->id && rate.acomodacaoId == typeId)
          levelRates.append(&rate);
      }
      if (const BarRate *rate = byWeekday(levelRates, weekday))
        price.valor = priceByOccupancy(rate->valoresPessoas, plan, occupancy);
    }
  }
  // When the level gave no price, price.bar stays set, so stayPrice still reports the level on a
  // night priced from plain rates.
  if (price.valor > 0) return price;

  QList<const Rate *> seasonRates;
  QList<const Rate *> plainRates;
  for (const Rate &rate : data.rates) {
    if (rate.planoTarifarioId != plan.id || rate.acomodacaoId != typeId) continue;
    // A rate tied to another season is ignored; a matching season rate always wins over seasonless
    // ones.
    if (!rate.temporadaId) {
      plainRates.append(&rate);
    } else if (price.season && *rate.temporadaId == price.season->id) {
      seasonRates.append(&rate);
    }
  }
  const Rate *rate = byWeekday(seasonRates, weekday);
  if (!rate) rate = byWeekday(plainRates, weekday);
  price.valor = rate ? priceByOccupancy(rate->valoresPessoas, plan, occupancy) : 0;
  // Negated so a NaN price is flagged and zeroed along with 0 and negatives.
  price.semTarifa = !(price.valor > 0);
  if (price.semTarifa) price.valor = 0;
  return price;
}

bool StayPrice::semTarifa() const {
  // A stay with no nights also counts as without rate.
  return diarias.isEmpty() ||
         std::ranges::any_of(diarias, [](const StayNight &night) { return night.semTarifa; });
}

std::optional<StayPrice> stayPrice(const LodgingData &data, const QString &typeId,
                                   const QString &planId, const Occupancy &occupancy,
                                   const Stay &stay, const QHash<QDate, int> &sold,
                                   const QDate &today) {
  const RatePlan *plan = data.plan(planId);
  // `sold` maps each night to units sold; a night missing from it reads as 0.
  if (!stay.valid() || !plan || !data.type(typeId)) return std::nullopt;

  QList<NightPrice> nights;
  // Nights are priced once and reused both for the undiscounted totals and for every promotion's
  // discount.
  for (const QDate &night : stay.nightDays())
    nights.append(nightPrice(data, *plan, typeId, occupancy, night, sold.value(night), today));

  StayPrice result;
  for (const NightPrice &night : nights) {
    StayNight out;
    out.data = night.data;
    out.valorDiaria = night.valor;
    if (night.season) {
      out.temporadaId = night.season->id;
      out.temporadaNome = night.season->nome;
    }
    if (night.bar) out.bar = *night.bar->level;
    out.semTarifa = night.semTarifa;
    result.totalSemPromo += night.valor;
    result.diarias.append(std::move(out));
  }

  const DailyPromotion *best = nullptr;
  PromotionNights bestNights;
  // Each eligible promotion is worked out over the whole stay; the strict ">" keeps the earlier
  // promotion in data order on a tie, and `prioridade` plays no part.
  for (const DailyPromotion &promotion : data.promotions) {
    if (!eligible(promotion, typeId, planId, stay, today)) continue;
    PromotionNights candidate =
        discountOf(data, promotion, *plan, typeId, occupancy, nights, sold, today);
    if (!best || candidate.total > bestNights.total) {
      best = &promotion;
      bestNights = std::move(candidate);
    }
  }
  // A best promotion worth 0 leaves every night and the stay untouched.
  if (best && bestNights.total > 0) {
    for (int i = 0; i < result.diarias.size(); ++i) {
      const double discount = bestNights.discounts[i];
      // Only nights with a positive discount are marked and keep their original price; the
      // discounted price is clamped at 0.
      if (!(discount > 0)) continue;
      StayNight &night = result.diarias[i];
      night.promocaoId = best->id;
      night.valorDiariaOriginal = night.valorDiaria;
      night.valorDiaria = std::max(0.0, night.valorDiaria - discount);
    }
    result.promocaoId = best->id;
    result.promocaoNome = best->nome;
  }

  // The total is summed from the discounted nights so the clamping is reflected.
  for (const StayNight &night : result.diarias) result.total += night.valorDiaria;
  result.taxa = plan->taxaImpostoPercentual;
  result.descontoPix = plan->descontoPix();
  // Percentages become factors: tax 10 and PIX 5 on 1000 give 1100 with tax and 1000 × 0.95 × 1.1
  // = 1045 with PIX, the PIX discount taken before tax.
  const double withTax = 1 + result.taxa / 100;
  const double pix = 1 - result.descontoPix / 100;
  result.valorComImposto = result.total * withTax;
  result.valorComImpostoSemPromo = result.totalSemPromo * withTax;
  result.valorComImpostoPix = result.total * pix * withTax;
  result.valorComImpostoPixSemPromo = result.totalSemPromo * pix * withTax;
  return result;
}

}  // namespace velatto::lodging
