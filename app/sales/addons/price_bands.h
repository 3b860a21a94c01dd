#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

// Price bands of an add-on (`precos_faixa`): a price per category that depends on the total
// quantity chosen over all categories, the weekday and the date.
namespace velatto::sales {

struct PriceBand {
  double preco = 0;
  int qtdMin = 0;
  std::optional<int> qtdMax;
  QList<int> diasSemana;  // 0 = Sunday; empty: every day
  std::optional<QString> dataInicio;
  std::optional<QString> dataFim;
  bool operator==(const PriceBand &) const = default;
};

struct BandCategory {
  QString id;
  QString nome;
  double ordem = 0;
  QList<PriceBand> faixas;
  bool operator==(const BandCategory &) const = default;
};

struct PriceBands {
  QList<BandCategory> categorias;  // in `ordem`
  bool operator==(const PriceBands &) const = default;

  [[nodiscard]] const BandCategory *category(const QString &id) const;
  // The category asked for, or the first when none is; null when there is no such category.
  [[nodiscard]] const BandCategory *categoryOrFirst(const std::optional<QString> &id) const;
};

// The bands of an add-on: an object or its JSON text, valid only with a non-empty `categorias`.
[[nodiscard]] std::optional<PriceBands> priceBandsFromJson(const QJsonValue &value);

// The band price of a category for a total `volume` on `day` (yyyy-MM-dd, or empty for none): of
// the bands whose weekdays, dates and quantity range hold, those with a date range first, then
// those with weekdays, then the higher minimum quantity. None when no band holds.
[[nodiscard]] std::optional<double> bandPrice(const BandCategory &category, int volume,
                                              const QString &day);

}  // namespace velatto::sales
