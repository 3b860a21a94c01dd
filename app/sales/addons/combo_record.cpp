/*
 * Reads combo rows with their embedded items from JSON into ComboRecord values. The text, number
 * and integer helpers turn a missing, mistyped or empty field into none, and accept numbers sent
 * as text. itemFromRow fills one item together with its joined ticket type, lot, lot category and
 * add-on. comboRecordFromRow fills the record, reads its sale and use windows and the older start
 * and end dates, and orders the items.
 */
#include "app/sales/addons/combo_record.h"

#include "app/sales/draft/sale_draft_json.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace velatto::sales {

namespace {

std::optional<QString> text(const QJsonObject &row, const char *key) {
  const auto value = row.value(QLatin1String(key));
  // A non-string or an empty string both read as none, so an empty field counts as unset.
  if (!value.isString() || value.toString().isEmpty()) return std::nullopt;
  return value.toString();
}

std::optional<double> number(const QJsonObject &row, const char *key) {
  const auto value = row.value(QLatin1String(key));
  // NaN and infinities are rejected, even when they arrive as JSON numbers.
  if (value.isDouble() && std::isfinite(value.toDouble())) return value.toDouble();
  // Numeric columns may arrive as text.
  if (value.isString()) {
    bool ok = false;
    const double parsed = value.toString().toDouble(&ok);
    if (ok && std::isfinite(parsed)) return parsed;
  }
  return std::nullopt;
}

std::optional<int> integer(const QJsonObject &row, const char *key) {
  const auto value = number(row, key);
  if (!value) return std::nullopt;
  // Floors, then clamps to ±2e9 so the cast always fits an int. For example, 2.9 becomes 2 and
  // -0.5 becomes -1.
  return static_cast<int>(std::clamp(std::floor(*value), -2.0e9, 2.0e9));
}

ComboItem itemFromRow(const QJsonObject &row) {
  ComboItem item;
  item.id = row.value("id").toString();
  item.tipoIngressoId = text(row, "tipo_ingresso_id");
  item.adicionalId = text(row, "adicional_id");
  item.loteId = text(row, "lote_id");
  item.categoriaLoteId = text(row, "categoria_lote_id");
  item.isBrinde = row.value("is_brinde").toBool();
  // A missing, zero or negative quantity becomes 1.
  item.quantidade = std::max(1, integer(row, "quantidade").value_or(1));
  // A negative or missing unit price becomes 0.
  item.precoUnitario = std::max(0.0, number(row, "preco_unitario").value_or(0));
  item.ordem = number(row, "ordem").value_or(0);

  const auto type = row.value("tipos_ingresso").toObject();
  if (!type.isEmpty()) {
    item.ticketTypeName = text(type, "nome");
    // A form the program cannot read falls back to the default form.
    if (auto form = participantFormFromJson(type.value("form_config")); form)
      item.ticketTypeForm = *form;
    // The minimum age is read only when the optional-by-age flag is set; otherwise
    // cpfOptionalUpToAge stays unset.
    if (type.value("cpf_opcional_por_idade").toBool())
      item.cpfOptionalUpToAge = integer(type, "idade_minima_cpf");
    item.ticketTypeCollection =
        collectionModeFromName(type.value("modo_coleta_participantes").toString());
  }
  const auto lot = row.value("lotes_ingresso").toObject();
  // A missing join reads as an empty object, giving no name and a price of 0, which
  // comboReferenceValue then passes over.
  item.lotName = text(lot, "nome");
  item.lotPrice = number(lot, "preco").value_or(0);
  const auto category = row.value("categorias_lote").toObject();
  item.categoryName = text(category, "nome");
  item.categoryPrice = number(category, "preco").value_or(0);
  item.addonName = text(row.value("adicionais").toObject(), "nome");
  return item;
}

}  // namespace

bool ComboRecord::hasTicketItem() const {
  // True when at least one item is a ticket; comboListings skips combos for which this is false.
  return std::any_of(itens.begin(), itens.end(), [](const ComboItem &i) { return i.isTicket(); });
}

std::optional<ComboRecord> comboRecordFromRow(const QJsonObject &row) {
  ComboRecord combo;
  combo.id = row.value("id").toString();
  // The id is the only required field.
  if (combo.id.isEmpty()) return std::nullopt;
  combo.nome = row.value("nome").toString();
  // A missing ativo counts as active.
  combo.ativo = row.value("ativo").toBool(true);
  combo.destaque = row.value("destaque").toBool();
  combo.tipoDesconto = row.value("tipo_desconto").toString();
  combo.percentualDesconto = number(row, "percentual_desconto").value_or(0);
  combo.precoCombo = number(row, "preco_combo");
  combo.precoOriginal = number(row, "preco_original");
  combo.maxPorPedido = integer(row, "max_por_pedido");
  combo.limiteCompra = integer(row, "limite_compra");
  combo.venda = dateWindowFromRow(row, QStringLiteral("venda"));
  combo.produto = dateWindowFromRow(row, QStringLiteral("produto"));
  // Only the first ten characters are kept, so a full timestamp keeps just its date part.
  combo.legado.inicio = text(row, "data_inicio").transform([](QString d) { return d.left(10); });
  combo.legado.fim = text(row, "data_fim").transform([](QString d) { return d.left(10); });
  combo.diasAntecedenciaVenda = integer(row, "dias_antecedencia_venda").value_or(0);
  combo.horaCorteVenda = text(row, "hora_corte_venda");
  combo.quantidadeVendida = integer(row, "quantidade_vendida").value_or(0);
  combo.quantidadeMaxima = integer(row, "quantidade_maxima");
  // Resetting the value means comboSoldOut and comboMaximum both treat it as no global limit.
  if (combo.quantidadeMaxima == 0) combo.quantidadeMaxima.reset();
  combo.modoQrcode = qrModeFromName(row.value("modo_qrcode").toString());
  for (const auto &value : row.value("combo_itens").toArray())
    combo.itens.append(itemFromRow(value.toObject()));
  // stable_sort keeps the row order among items with the same ordem.
  std::stable_sort(combo.itens.begin(), combo.itens.end(),
                   [](const ComboItem &a, const ComboItem &b) { return a.ordem < b.ordem; });
  return combo;
}

}  // namespace velatto::sales
