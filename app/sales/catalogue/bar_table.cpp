/*
 * Turns rows of calcular_bar_lote_multi into BarRow values and keeps them per ticket type in a
 * BarTable. The table appends each row and maps "day|category" to the row's position, so a lookup
 * is one hash find. FluctuationTables pairs a type's configuration with its table: effectivePrice
 * consults the table only when that configuration's `ativo` is true, and every miss falls back to
 * the lot's stored price.
 */
#include "app/sales/catalogue/bar_table.h"

#include <QJsonValue>

namespace velatto::sales {

namespace {

QString indexKey(const QString &day, const QString &category) {
  // Day 2026-12-15 and category c1 give the key "2026-12-15|c1".
  return day + u'|' + category;
}

// Numbers may come as JSON numbers or as numeric text.
double numberOf(const QJsonValue &value) {
  if (value.isDouble()) return value.toDouble();
  if (value.isString()) return value.toString().toDouble();
  return 0;
}

QString textOf(const QJsonValue &value) {
  return value.isString() ? value.toString() : QString();
}

}  // namespace

BarRow barRowFromJson(const QJsonObject &row) {
  BarRow out;
  // left(10) keeps the yyyy-MM-dd part of a value such as "2026-12-15T00:00:00", so keys match
  // days formatted elsewhere.
  out.data = textOf(row.value("data")).left(10);
  out.categoriaLoteId = textOf(row.value("categoria_lote_id"));
  // barId stays unset unless the field is text, so null or a number leaves it empty.
  if (const auto bar = row.value("bar_id"); bar.isString()) out.barId = bar.toString();
  out.nome = textOf(row.value("nome"));
  out.ordem = numberOf(row.value("ordem"));
  out.preco = numberOf(row.value("preco"));
  out.motivo = textOf(row.value("motivo"));
  out.fonte = textOf(row.value("fonte"));
  return out;
}

void BarTable::add(BarRow row) {
  const QString key = indexKey(row.data, row.categoriaLoteId);
  rows_.append(std::move(row));
  // insert replaces an earlier position for the same key, so find returns the latest row while the
  // older one stays in rows_ and is still listed by rows().
  index_.insert(key, rows_.size() - 1);
}

const BarRow *BarTable::find(const QString &day, const QString &categoriaLoteId) const {
  const auto it = index_.constFind(indexKey(day, categoriaLoteId));
  // The pointer points into rows_ and holds only until the next add, which may reallocate the
  // list.
  return it == index_.cend() ? nullptr : &rows_.at(*it);
}

double BarTable::price(const QString &day, const std::optional<QString> &categoriaLoteId,
                       double fallback) const {
  // A lot with no category, or an empty one, is never looked up.
  if (!categoriaLoteId || categoriaLoteId->isEmpty()) return fallback;
  const BarRow *row = find(day, *categoriaLoteId);
  return row ? row->preco : fallback;
}

double FluctuationTables::effectivePrice(double storedPrice, const QString &tipoIngressoId,
                                         const std::optional<QString> &categoriaLoteId,
                                         const QString &day) const {
  const auto it = byType.constFind(tipoIngressoId);
  // toBool is false for a missing or non-boolean `ativo`, so only a JSON true enables the table.
  if (it == byType.cend() || !it->config.value("ativo").toBool()) return storedPrice;
  return it->table.price(day, categoriaLoteId, storedPrice);
}

}  // namespace velatto::sales
