/*
 * Parses an add-on's band prices from JSON and picks a category's price for a volume and a day.
 * Values are read leniently: numbers may arrive as numeric strings, days are cut to their first
 * ten characters, and categories are ordered by ordem. bandPrice keeps the bands that hold for the
 * day and the volume, then ranks them and returns the best one's price.
 */
#include "app/sales/addons/price_bands.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace velatto::sales {

namespace {

// Accepts finite numbers and trimmed numeric strings. Anything else, NaN and infinity included,
// gives none, so callers fall back to their default.
std::optional<double> number(const QJsonValue &value) {
  if (value.isDouble() && std::isfinite(value.toDouble())) return value.toDouble();
  if (value.isString()) {
    bool ok = false;
    const double parsed = value.toString().trimmed().toDouble(&ok);
    if (ok && std::isfinite(parsed)) return parsed;
  }
  return std::nullopt;
}

// Keeps the yyyy-MM-dd part of a date or timestamp text, so a timestamp compares as its day.
std::optional<QString> day(const QJsonValue &value) {
  const QString text = value.toString().trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text.left(10);
}

PriceBand bandFromJson(const QJsonObject &object) {
  PriceBand band;
  band.preco = number(object.value("preco")).value_or(0);
  // The casts truncate fractional quantities, and a missing qtd_max leaves no upper limit.
  band.qtdMin = static_cast<int>(number(object.value("qtd_min")).value_or(0));
  if (const auto most = number(object.value("qtd_max"))) band.qtdMax = static_cast<int>(*most);
  for (const auto &weekday : object.value("dias_semana").toArray()) {
    if (const auto n = number(weekday)) band.diasSemana << static_cast<int>(*n);
  }
  band.dataInicio = day(object.value("data_inicio"));
  band.dataFim = day(object.value("data_fim"));
  return band;
}

bool holds(const PriceBand &band, int volume, const QString &dayText) {
  if (!band.diasSemana.isEmpty()) {
    // The day taken at noon: its weekday, 0 for Sunday. No day, no weekday.
    const QDate date = QDate::fromString(dayText, Qt::ISODate);
    // dayOfWeek counts 1 to 7 from Monday, so % 7 turns Sunday's 7 into 0 and leaves the other
    // days unchanged.
    if (!date.isValid() || !band.diasSemana.contains(date.dayOfWeek() % 7)) return false;
  }
  if (band.dataInicio || band.dataFim) {
    if (dayText.isEmpty()) return false;
    // Plain text comparison works because both sides are yyyy-MM-dd, and both bounds are
    // inclusive.
    if (band.dataInicio && dayText < *band.dataInicio) return false;
    if (band.dataFim && dayText > *band.dataFim) return false;
  }
  if (volume < band.qtdMin) return false;
  return !band.qtdMax || volume <= *band.qtdMax;
}

}  // namespace

const BandCategory *PriceBands::category(const QString &id) const {
  for (const auto &candidate : categorias) {
    if (candidate.id == id) return &candidate;
  }
  return nullptr;
}

const BandCategory *PriceBands::categoryOrFirst(const std::optional<QString> &id) const {
  if (id) return category(*id);
  return categorias.isEmpty() ? nullptr : &categorias.first();
}

std::optional<PriceBands> priceBandsFromJson(const QJsonValue &value) {
  QJsonObject object = value.toObject();
  // A string is parsed as JSON text; unparsable text gives an empty object and therefore none.
  if (value.isString()) object = QJsonDocument::fromJson(value.toString().toUtf8()).object();
  const QJsonArray categories = object.value("categorias").toArray();
  if (categories.isEmpty()) return std::nullopt;
  PriceBands bands;
  for (const auto &entry : categories) {
    const auto row = entry.toObject();
    BandCategory category;
    // Going through toVariant reads a numeric id as text, so numeric and text ids compare alike.
    category.id = row.value("id").toVariant().toString();
    category.nome = row.value("nome").toString();
    category.ordem = number(row.value("ordem")).value_or(0);
    for (const auto &band : row.value("faixas").toArray())
      category.faixas.append(bandFromJson(band.toObject()));
    bands.categorias.append(std::move(category));
  }
  // stable_sort keeps listing order among equal ordem values, so categoryOrFirst's first category
  // is the lowest ordem, earliest listed.
  std::stable_sort(bands.categorias.begin(), bands.categorias.end(),
                   [](const BandCategory &a, const BandCategory &b) { return a.ordem < b.ordem; });
  return bands;
}

std::optional<double> bandPrice(const BandCategory &category, int volume, const QString &day) {
  QList<const PriceBand *> candidates;
  for (const auto &band : category.faixas) {
    if (holds(band, volume, day)) candidates.append(&band);
  }
  if (candidates.isEmpty()) return std::nullopt;
  // Lower tuples rank first: a date range (0) beats none, weekdays (0) beat none, and then the
  // higher qtdMin wins through its negation. For volume 12, plain bands with qtdMin 1 and 10 rank
  // as (1,1,-10) before (1,1,-1), so the 10+ price wins. Ties keep their list order.
  const auto rank = [](const PriceBand *band) {
    return std::tuple(band->dataInicio || band->dataFim ? 0 : 1, band->diasSemana.isEmpty() ? 1 : 0,
                      -band->qtdMin);
  };
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const PriceBand *a, const PriceBand *b) { return rank(a) < rank(b); });
  return candidates.first()->preco;
}

}  // namespace velatto::sales
