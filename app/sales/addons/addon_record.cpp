/*
 * Turns backend JSON rows into Addon values. The helpers read text and numbers leniently: numbers
 * may be JSON numbers or numeric strings, and blank text counts as absent. commonFields fills the
 * fields both lists share. The ticket list then takes the special price, the mandatory flag and
 * the stock from the row itself. The stand-alone list first checks visibility on the day, then
 * takes the stock and the availability id from the matching day row.
 */
#include "app/sales/addons/addon_record.h"

#include <QDate>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace velatto::sales {

namespace {

std::optional<QString> text(const QJsonObject &row, const char *key) {
  const auto value = row.value(QLatin1String(key));
  // A string of only whitespace counts as absent, so optional text fields never hold blank text.
  if (!value.isString() || value.toString().trimmed().isEmpty()) return std::nullopt;
  return value.toString();
}

std::optional<double> number(const QJsonObject &row, const char *key) {
  const auto value = row.value(QLatin1String(key));
  // NaN and infinity are rejected in either form, so callers only get a finite number or nothing.
  if (value.isDouble() && std::isfinite(value.toDouble())) return value.toDouble();
  if (value.isString()) {
    bool ok = false;
    const double parsed = value.toString().trimmed().toDouble(&ok);
    if (ok && std::isfinite(parsed)) return parsed;
  }
  return std::nullopt;
}

int whole(double value) {
  // Floors, then clamps to ±2e9 before the cast, so a huge value cannot overflow int; 3.7 gives 3
  // and -0.5 gives -1.
  return static_cast<int>(std::clamp(std::floor(value), -2.0e9, 2.0e9));
}

// The fields both lists read the same way.
Addon commonFields(const QJsonObject &row) {
  Addon addon;
  addon.id = row.value("id").toString();
  addon.nome = row.value("nome").toString();
  addon.descricaoCurta = text(row, "descricao_curta");
  addon.imagemUrl = text(row, "imagem_url");
  addon.categoria = row.value("categoria").toString();
  addon.preco = std::max(0.0, number(row, "preco").value_or(0));
  addon.faixas = priceBandsFromJson(row.value("precos_faixa"));
  addon.regra = quantityRuleFromName(row.value("regra_quantidade").toString());
  addon.quantidadeMaxima = std::max(0, whole(number(row, "quantidade_maxima").value_or(0)));
  addon.controlaEstoque = row.value("controla_estoque").toBool();
  addon.destaque = row.value("destaque").toBool();
  addon.destaqueTexto = text(row, "destaque_texto");
  addon.ordem = number(row, "ordem").value_or(0);
  return addon;
}

bool visibleOn(const QJsonObject &row, const QString &day) {
  const QDate date = QDate::fromString(day, Qt::ISODate);
  if (!date.isValid()) return false;
  // Bounds are compared as ISO text on their first ten characters, so a full timestamp bound
  // compares by its date part; both bounds are inclusive.
  if (const auto from = text(row, "data_inicio"); from && day < from->left(10)) return false;
  if (const auto to = text(row, "data_fim"); to && day > to->left(10)) return false;
  const QJsonArray weekdays = row.value("dias_semana_visivel").toArray();
  const QJsonArray days = row.value("datas_visivel").toArray();
  if (weekdays.isEmpty() && days.isEmpty()) return true;
  for (const auto &weekday : weekdays) {
    // QDate numbers Monday 1 to Sunday 7, and the modulo turns Sunday into 0 to match a 0 (Sunday)
    // to 6 list; a non-integer entry reads as -1 and matches nothing.
    if (weekday.toInt(-1) == date.dayOfWeek() % 7) return true;
  }
  for (const auto &listed : days) {
    if (listed.toString().left(10) == day) return true;
  }
  return false;
}

}  // namespace

QuantityRule quantityRuleFromName(const QString &name) {
  if (name == u"por_pessoa") return QuantityRule::PorPessoa;
  if (name == u"por_ingresso") return QuantityRule::PorIngresso;
  if (name == u"por_pedido") return QuantityRule::PorPedido;
  return QuantityRule::Livre;
}

Addon addonFromTicketRow(const QJsonObject &row) {
  Addon addon = commonFields(row);
  addon.precoEspecial = number(row, "preco_especial");
  addon.obrigatorio = row.value("obrigatorio").toBool();
  // Null means the stock is not counted; a number (0 included) is what is left.
  if (const auto stock = number(row, "estoque_disponivel"); stock && addon.controlaEstoque)
    addon.estoque = whole(*stock);
  addon.disponibilidadeId = text(row, "disponibilidade_id");
  return addon;
}

std::optional<Addon> standaloneAddon(const QJsonObject &row, const QString &day) {
  if (!visibleOn(row, day)) return std::nullopt;
  Addon addon = commonFields(row);
  QJsonObject availability;
  for (const auto &value : row.value("adicional_disponibilidade").toArray()) {
    const auto candidate = value.toObject();
    // The first active row of the day wins; a row without "ativo" counts as active.
    if (candidate.value("data").toString().left(10) == day &&
        candidate.value("ativo").toBool(true)) {
      availability = candidate;
      break;
    }
  }
  if (!availability.isEmpty()) addon.disponibilidadeId = text(availability, "id");
  if (addon.controlaEstoque) {
    // Counted stock needs a row of the day with stock left: without one there is nothing to
    // take the sale from, so the add-on is not offered (rather than offered without limit).
    const auto stock = number(availability, "estoque_disponivel");
    if (!stock || *stock <= 0) return std::nullopt;
    addon.estoque = whole(*stock);
  }
  return addon;
}

void sortAddons(QList<Addon> &addons) {
  std::stable_sort(addons.begin(), addons.end(), [](const Addon &a, const Addon &b) {
    if (a.destaque != b.destaque) return a.destaque;
    return a.ordem < b.ordem;
  });
}

}  // namespace velatto::sales
