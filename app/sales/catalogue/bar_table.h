#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Price fluctuation ("BAR" prices): the price of a lot category on a day, per ticket type.
namespace velatto::sales {

struct BarRow {
  QString data;  // yyyy-MM-dd (the first ten characters of the returned day)
  QString categoriaLoteId;
  std::optional<QString> barId;
  QString nome;
  double ordem = 0;
  double preco = 0;  // reais
  QString motivo;
  QString fonte;
};

// A row of calcular_bar_lote_multi, normalised.
[[nodiscard]] BarRow barRowFromJson(const QJsonObject &row);

// The rows of one ticket type, indexed by day and lot category.
class BarTable {
 public:
  // A later row of the same day and category wins.
  void add(BarRow row);

  [[nodiscard]] const BarRow *find(const QString &day, const QString &categoriaLoteId) const;
  // The row's price, or `fallback` when there is no row (or no category).
  [[nodiscard]] double price(const QString &day, const std::optional<QString> &categoriaLoteId,
                             double fallback) const;
  [[nodiscard]] const QList<BarRow> &rows() const { return rows_; }

 private:
  QList<BarRow> rows_;
  QHash<QString, qsizetype> index_;  // "day|category" -> position in rows_
};

// The fluctuation set-up of a tenant: per ticket type with an active configuration, its
// configuration row and its table (empty when nothing came back).
struct FluctuationTables {
  struct Entry {
    QJsonObject config;
    BarTable table;
  };
  QHash<QString, Entry> byType;

  // The price a lot is sold at on a day: the table's price for its category, or the stored price
  // when the type has no active fluctuation or the lot no category.
  [[nodiscard]] double effectivePrice(double storedPrice, const QString &tipoIngressoId,
                                      const std::optional<QString> &categoriaLoteId,
                                      const QString &day) const;
};

}  // namespace velatto::sales
