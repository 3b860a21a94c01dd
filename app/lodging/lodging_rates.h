#pragma once

#include "app/lodging/lodging_records.h"

#include <optional>

// The lodging rules as pure functions of the loaded data, the per-stay figures and the local day:
// which seasons and plans apply, which types are listed for a stay, and what each night and the
// whole stay cost.
namespace velatto::lodging {

// --- seasons and plans ------------------------------------------------------------------------

// The season of a night: among the seasons covering it, the highest `prioridade`; on a tie the
// first in the loaded order. None when no season covers the night.
[[nodiscard]] const Season *seasonOf(const LodgingData &data, const QDate &night);

// No night of the stay falls in a season whose allowed plans leave this plan out.
[[nodiscard]] bool planAllowed(const LodgingData &data, const Stay &stay, const QString &planId);

// The plans with a rate for the type (all plans when none has), in plan order; with a valid stay
// only the allowed ones. The first is the default choice.
[[nodiscard]] QList<const RatePlan *> plansOfType(const LodgingData &data, const QString &typeId,
                                                  const Stay &stay);

// --- listing ----------------------------------------------------------------------------------

[[nodiscard]] bool fitsCapacity(const AccommodationType &type, const Occupancy &occupancy);
// A window of the type's own (when it has any, else a tenant-wide one) from on or before the
// check-in to on or after the last night.
[[nodiscard]] bool inSaleWindow(const LodgingData &data, const AccommodationType &type,
                                const Stay &stay);

enum class Availability { Available, SoldOut, Unknown };

struct UnitsLeft {
  Availability availability = Availability::Available;
  int unidades = 0;
};
// Units left of a type over the stay's nights: the smallest `unidades_disponiveis` of the nights
// (from `quantidade_unidades`, 1 when absent), none after a stop-sell night. Unknown while the
// units have not been read (or their read failed); every unit without a valid stay.
[[nodiscard]] UnitsLeft unitsLeft(const AccommodationType &type, const Stay &stay,
                                  const StayFigures &figures);

struct ListedType {
  const AccommodationType *type = nullptr;
  UnitsLeft units;
  QList<const RatePlan *> plans;
};
// The types on offer for a stay and an occupancy, in type order: capacity; no stop-sell or
// sold-out night; a sale window; an allowed plan. Without a valid stay only capacity counts. While
// units are unknown the night test cannot refuse: such types are listed as Unknown (and cannot be
// added until the units are known).
[[nodiscard]] QList<ListedType> listedTypes(const LodgingData &data, const Stay &stay,
                                            const Occupancy &occupancy, const StayFigures &figures);

// --- prices -----------------------------------------------------------------------------------

// Children who stay free under these limits: those up to `idadeMax`, at most `quantidade`; none
// unless both limits are above 0.
[[nodiscard]] int freeChildren(int quantidade, int idadeMax, const Occupancy &occupancy);

// The nightly price of a `valores_pessoas` map for the paying persons: their own key, else above
// four persons the "4" price plus `extra` per person beyond four, else the "2" price, else "1".
[[nodiscard]] double priceByOccupancy(const QJsonObject &valoresPessoas, const RatePlan &plan,
                                      const Occupancy &occupancy);

struct BarPick {
  const BarLevel *level = nullptr;
  QString trigger;  // the last trigger that moved the night: quantidade, dias_antecedencia, ...
};
// The best-available-rate level of a night of `season` for a plan, with `sold` units sold by the
// tenant that night. None without a set-up for the plan and the season.
[[nodiscard]] std::optional<BarPick> barLevelOf(const LodgingData &data, const QString &planId,
                                                const Season &season, int sold, const QDate &today);

struct NightPrice {
  QDate data;
  double valor = 0;
  const Season *season = nullptr;
  std::optional<BarPick> bar;
  bool semTarifa = false;  // no rate gave this night a price above 0
};
// One night: the level's rate, else the season's rate (weekday first, then the one for every day),
// else the rates without a season.
[[nodiscard]] NightPrice nightPrice(const LodgingData &data, const RatePlan &plan,
                                    const QString &typeId, const Occupancy &occupancy,
                                    const QDate &night, int sold, const QDate &today);

struct StayNight {
  QDate data;
  double valorDiaria = 0;
  std::optional<QString> temporadaId;
  std::optional<QString> temporadaNome;
  std::optional<QString> promocaoId;
  std::optional<double> valorDiariaOriginal;
  std::optional<BarLevel> bar;
  bool semTarifa = false;
};

struct StayPrice {
  double total = 0;  // after the promotion, without tax
  double totalSemPromo = 0;
  double valorComImposto = 0;
  double valorComImpostoSemPromo = 0;
  double valorComImpostoPix = 0;
  double valorComImpostoPixSemPromo = 0;
  double descontoPix = 0;  // percent
  double taxa = 0;         // percent
  QList<StayNight> diarias;
  std::optional<QString> promocaoNome;
  std::optional<QString> promocaoId;

  // Some night found no rate: the stay is shown "Sem tarifa" and cannot be sold.
  [[nodiscard]] bool semTarifa() const;
};

// The price of a stay of a type with a plan and an occupancy, night by night, with the best
// daily-discount promotion, tax and the PIX price. None without a valid stay or an unknown type
// or plan.
[[nodiscard]] std::optional<StayPrice> stayPrice(const LodgingData &data, const QString &typeId,
                                                 const QString &planId, const Occupancy &occupancy,
                                                 const Stay &stay, const QHash<QDate, int> &sold,
                                                 const QDate &today);

}  // namespace velatto::lodging
