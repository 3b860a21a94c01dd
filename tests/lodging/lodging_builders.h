/*
 * Inline builders for the lodging records used by the tests. Each one fills only the fields passed
 * in and leaves the rest at the record's defaults. Dates are given as ISO strings and parsed with
 * QDate::fromString. Weekdays and ids are optional, so nullopt means "any". twoPlans is the base
 * data set, and barSetUp builds on it by replacing the room types and adding one season with three
 * BAR levels; progression supplies the level moves that barSetUp takes.
 */
#pragma once

#include "app/lodging/lodging_records.h"

#include <initializer_list>
#include <optional>

// Small builders for lodging records, so each test shows only the fields its rule reads.
namespace velatto::testing::lodging {

using namespace velatto::lodging;

// An engaged but empty day list. This differs from std::nullopt, which season uses by default for
// "no restriction".
inline const Weekdays kNoDays = QList<int>{};
inline Weekdays days(std::initializer_list<int> list) {
  return QList<int>(list);
}

// The child list is empty, to match a child count of zero.
inline Occupancy adults(int count) {
  return Occupancy{count, 0, {}};
}
// The child count is taken from the size of the ages list, so the two always agree.
inline Occupancy withChildren(int count, const QList<int> &ages) {
  return Occupancy{count, static_cast<int>(ages.size()), ages};
}

// The name is set to the id so that tests can compare names without a separate argument;
// std::nullopt for total leaves the occupancy cap unset.
inline AccommodationType roomType(const QString &id, int maxAdultos, int maxCriancas,
                                  std::optional<int> total, int unidades) {
  AccommodationType type;
  type.id = id;
  type.nome = id;
  type.maxAdultos = maxAdultos;
  type.maxCriancas = maxCriancas;
  type.maxOcupacaoTotal = total;
  type.quantidadeUnidades = unidades;
  return type;
}

// Both free-child settings default to 0, so a plain plan gives no child a free stay.
inline RatePlan plan(const QString &id, int criancasGratisQtd = 0, int criancasGratisIdadeMax = 0) {
  RatePlan p;
  p.id = id;
  p.nome = id;
  p.criancasGratisQtd = criancasGratisQtd;
  p.criancasGratisIdadeMax = criancasGratisIdadeMax;
  return p;
}

// A string that does not parse as an ISO date gives an invalid QDate rather than an error.
inline Season season(const QString &id, const QString &nome, const QString &inicio,
                     const QString &fim, int prioridade, Weekdays dias = std::nullopt,
                     const QStringList &planos = {}) {
  Season s;
  s.id = id;
  s.nome = nome;
  s.dataInicio = QDate::fromString(inicio, Qt::ISODate);
  s.dataFim = QDate::fromString(fim, Qt::ISODate);
  s.prioridade = prioridade;
  s.diasSemana = std::move(dias);
  s.planosPermitidos = planos;
  return s;
}

// Pass std::nullopt as seasonId for a rate that holds outside any season.
inline Rate rate(const QString &planId, const QString &typeId, std::optional<QString> seasonId,
                 Weekdays dias, const QJsonObject &valores) {
  Rate r;
  r.planoTarifarioId = planId;
  r.acomodacaoId = typeId;
  r.temporadaId = std::move(seasonId);
  r.diasSemana = std::move(dias);
  r.valoresPessoas = valores;
  return r;
}

// A nullopt typeId gives a window that is not tied to one room type.
inline SaleWindow window(std::optional<QString> typeId, const QString &inicio, const QString &fim) {
  return SaleWindow{std::move(typeId), QDate::fromString(inicio, Qt::ISODate),
                    QDate::fromString(fim, Qt::ISODate)};
}

// Three room types (std: 2 adults + 1 child of 3 in all, 10 units; suite: 2 adults, 2 units;
// chale: 4 + 3 of 6, 4 units) and two plans, "flex" then "pix".
inline LodgingData twoPlans() {
  LodgingData data;
  data.types = {roomType("std", 2, 1, 3, 10), roomType("suite", 2, 0, std::nullopt, 2),
                roomType("chale", 4, 3, 6, 4)};
  data.plans = {plan("flex"), plan("pix")};
  data.plans[0].ordem = 1;
  data.plans[1].ordem = 2;
  return data;
}

inline BarProgression progression(const QString &from, const QString &to,
                                  std::optional<int> quantidade, std::optional<int> dias,
                                  std::optional<double> ocupacao) {
  // Every progression belongs to season bar "sb", the only one that barSetUp creates. Each trigger
  // (quantity, days, occupancy) stays unset unless it is given.
  return BarProgression{QStringLiteral("sb"), from, to, quantidade, dias, ocupacao};
}

inline BarRate barRate(const QString &level, const QString &typeId, const QJsonObject &valores) {
  return BarRate{level, typeId, std::nullopt, valores};
}

// Levels A, B and C of plan "flex" in season "alta" (February 2025), starting at A; 20 units in
// all (std 12, suite 8).
inline LodgingData barSetUp(const QList<BarProgression> &progressions) {
  LodgingData data = twoPlans();
  data.types = {roomType("std", 2, 1, 3, 12), roomType("suite", 2, 0, std::nullopt, 8)};
  data.seasons = {season("alta", "Alta", "2025-02-01", "2025-02-28", 1)};
  data.barConfigs = {BarConfig{"cfg", "flex"}};
  data.barLevels = {BarLevel{"A", "cfg", "Nível A", 1, "#0a0"},
                    BarLevel{"B", "cfg", "Nível B", 2, "#aa0"},
                    BarLevel{"C", "cfg", "Nível C", 3, "#a00"}};
  data.seasonBars = {SeasonBar{"sb", "alta", "cfg", "A"}};
  data.progressions = progressions;
  return data;
}

// A nullopt max leaves the tier without an upper bound.
inline PromotionTier tier(int min, std::optional<int> max, double percent) {
  return PromotionTier{min, max, percent};
}
inline PromotionScope scope(const QString &typeId, std::optional<QString> planId = std::nullopt) {
  return PromotionScope{typeId, std::move(planId)};
}
inline DailyPromotion promotion(const QString &id, const QList<PromotionTier> &tiers,
                                const QList<PromotionScope> &escopo) {
  DailyPromotion p;
  p.id = id;
  p.nome = id;
  p.tiers = tiers;
  p.escopo = escopo;
  return p;
}

}  // namespace velatto::testing::lodging
