#pragma once

#include "app/lodging/lodging_records.h"

#include <expected>
#include <optional>

// Camping areas priced per person, per spot or per package, as pure functions of the loaded
// camping data.
namespace velatto::lodging {

struct CampingPlan {
  QString id;
  double taxaImpostoPercentual = 0;
};

struct CampingRate {
  QString acomodacaoId;
  QJsonObject valoresPessoas;
  int diariaMinima = 0;
};
[[nodiscard]] CampingRate campingRateFromRow(const QJsonObject &row);

// What the camping catalogue loads: the areas (camping types, in type order), the first camping
// plan, the camping seasons and each area's rate without a season (the last read when several).
struct CampingData {
  QList<AccommodationType> areas;
  std::optional<CampingPlan> plan;
  QList<Season> seasons;
  QHash<QString, CampingRate> rates;

  [[nodiscard]] const AccommodationType *area(const QString &id) const;
};

inline const QString kPorPessoa = QStringLiteral("por_pessoa");
inline const QString kPorVaga = QStringLiteral("por_vaga");
inline const QString kPorPacote = QStringLiteral("por_pacote");

struct CampingNight {
  QDate data;
  double valor = 0;
};

struct CampingPrice {
  double total = 0;  // without tax
  QList<CampingNight> diarias;
  int unidades = 1;  // persons or one spot
};

struct CampingRefusal {
  enum class Kind { InvalidStay, UnknownArea, NoRate, MinimumNights, NoPlan };
  Kind kind = Kind::NoRate;
  int minimumNights = 0;  // MinimumNights: the rate's `diaria_minima`
};

// The package price of one kind of person (`adulto` or `crianca`) for `nights` nights from a
// `pacotes` map: the exact key, else below the largest key the largest key not above (the smallest
// when none is), else the largest key's price extended along the slope of the two largest keys (or
// proportionally with one key), rounded to cents.
[[nodiscard]] double packagePrice(const QJsonObject &pacotes, const QString &kind, int nights);

// Surcharge percent of the camping season of highest priority covering the night (0 without one).
[[nodiscard]] double campingSurcharge(const QList<Season> &seasons, const QDate &night);

// Units one reservation takes: persons when the area counts persons, else one spot.
[[nodiscard]] int campingUnits(const AccommodationType &area, int adultos, int criancas);

// The price of a camping stay. The number of children is the number of ages given.
[[nodiscard]] std::expected<CampingPrice, CampingRefusal> campingPrice(
    const CampingData &data, const QString &areaId, const Stay &stay, int adultos,
    const QList<int> &idadesCriancas);

}  // namespace velatto::lodging
