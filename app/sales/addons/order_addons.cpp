/*
 * Turns a sale draft's combo and add-on choices into order rows and backend calls. comboSales
 * groups cart lines by combo addition, and comboEntriesInCart collects each addition's add-on
 * entries. orderAddonRows builds the insert rows from a request and the integration codes, and
 * stockToTake sums units per stock row. writeOrderAddons reads the codes, inserts the rows, then
 * takes stock per stock row, stopping at the first failure. takeComboSales takes the combo
 * counters one by one, and giveBackAddonStock reverses the stock takes still marked on the order's
 * rows.
 */
#include "app/sales/addons/order_addons.h"

#include <QJsonObject>
#include <QSet>

namespace velatto::sales {

namespace {

using backend::TableQuery;

// The module name carried by every inconsistency report this file sends.
const QString kModule = QStringLiteral("pedidos");

// Gives null for a missing or empty text, so optional columns are written as JSON null rather than
// as an empty string.
QJsonValue orNull(const std::optional<QString> &text) {
  return text && !text->isEmpty() ? QJsonValue(*text) : QJsonValue();
}

}  // namespace

// Groups lines by grupoId. The first line of a group creates the entry with its combo id, name and
// number of combos, and every line of the group, the first included, adds its precoTotal. Lines A1
// (10), B1 (5), A2 (7) give [A: 17, B: 5]. Lines without a combo are skipped.
QList<ComboSale> comboSales(const SaleDraft &draft) {
  QList<ComboSale> sales;
  for (const auto &line : draft.itens) {
    if (!line.combo) continue;
    auto known = std::find_if(sales.begin(), sales.end(), [&](const ComboSale &sale) {
      return sale.grupoId == line.combo->grupoId;
    });
    if (known == sales.end()) {
      sales.append(ComboSale{line.combo->grupoId, line.combo->comboId, line.combo->comboNome,
                             line.combo->quantidadeCombos, 0});
      // Points at the new entry so the total below also counts this first line.
      known = std::prev(sales.end());
    }
    known->total += line.precoTotal;
  }
  return sales;
}

// Only additions that still have a line in the cart contribute. A group with no entry in
// adicionaisCombo adds nothing.
QList<ComboAddonEntry> comboEntriesInCart(const SaleDraft &draft) {
  QList<ComboAddonEntry> entries;
  for (const auto &sale : comboSales(draft))
    entries.append(draft.adicionaisCombo.value(sale.grupoId));
  return entries;
}

QJsonArray orderAddonRows(const OrderAddonsRequest &request, const QHash<QString, QString> &codes) {
  QJsonArray rows;
  // Null when the id has no code or an empty one, so both cases are written the same way.
  const auto code = [&](const QString &id) {
    const auto found = codes.constFind(id);
    return found == codes.cend() || found->isEmpty() ? QJsonValue() : QJsonValue(*found);
  };
  // Combo entries come first. A gift entry or a free order writes price and subtotal as 0;
  // otherwise the subtotal is unit price times quantity, e.g. 4.5 × 2 = 9.
  for (const auto &entry : request.comboEntries) {
    const bool free = entry.isBrinde || request.freeOrder;
    const double price = free ? 0 : entry.precoUnitario;
    rows.append(QJsonObject{{"tenant_id", request.tenantId},
                            {"pedido_id", request.orderId},
                            {"adicional_id", entry.adicionalId},
                            {"adicional_disponibilidade_id", QJsonValue()},
                            {"combo_id", entry.comboId},
                            {"combo_item_id", entry.comboItemId},
                            {"nome_adicional", entry.nome},
                            {"categoria", QJsonValue()},
                            {"quantidade", entry.quantidade},
                            {"preco_unitario", price},
                            {"subtotal", price * entry.quantidade},
                            {"is_brinde", entry.isBrinde},
                            {"codigo_integracao", code(entry.adicionalId)},
                            {"estoque_reservado_em", QJsonValue()},
                            {"data_uso", QJsonValue()}});
  }
  // Per-ticket and stand-alone add-ons keep the subtotal they carry instead of recomputing it, and
  // only a free order zeroes it. They are never gifts and have no combo ids.
  for (const auto &addon : request.addons) {
    rows.append(QJsonObject{{"tenant_id", request.tenantId},
                            {"pedido_id", request.orderId},
                            {"adicional_id", addon.id},
                            {"adicional_disponibilidade_id", orNull(addon.disponibilidade_id)},
                            {"combo_id", QJsonValue()},
                            {"combo_item_id", QJsonValue()},
                            {"nome_adicional", addon.nome},
                            {"categoria", orNull(addon.categoria)},
                            {"quantidade", addon.quantidade},
                            {"preco_unitario", request.freeOrder ? 0 : addon.preco_unitario},
                            {"subtotal", request.freeOrder ? 0 : addon.subtotal},
                            {"is_brinde", false},
                            {"codigo_integracao", code(addon.id)},
                            {"estoque_reservado_em", QJsonValue()},
                            {"data_uso", orNull(addon.data_uso)}});
  }
  return rows;
}

// Skips selections with no or an empty stock row, or with no positive quantity, and sums the rest
// per stock row in first-seen order. For example, d1×2, d2×1, d1×3 give [(d1,5),(d2,1)], so each
// stock row is taken once.
QList<std::pair<QString, int>> stockToTake(const QList<AddonSelection> &addons) {
  QList<std::pair<QString, int>> takes;
  for (const auto &addon : addons) {
    if (!addon.disponibilidade_id || addon.disponibilidade_id->isEmpty() || addon.quantidade <= 0)
      continue;
    auto known = std::find_if(takes.begin(), takes.end(), [&](const auto &take) {
      return take.first == *addon.disponibilidade_id;
    });
    if (known == takes.end()) {
      takes.append({*addon.disponibilidade_id, addon.quantidade});
    } else {
      known->second += addon.quantidade;
    }
  }
  return takes;
}

QCoro::Task<std::expected<void, QString>> writeOrderAddons(SalesBackend backend,
                                                           OrderAddonsRequest request) {
  // With nothing to write, the call succeeds without touching the backend.
  if (request.addons.isEmpty() && request.comboEntries.isEmpty()) co_return {};

  // Collects distinct add-on ids in first-seen order; they serve both the code lookup and the
  // failure report.
  QStringList ids;
  for (const auto &entry : request.comboEntries) {
    if (!ids.contains(entry.adicionalId)) ids << entry.adicionalId;
  }
  for (const auto &addon : request.addons) {
    if (!ids.contains(addon.id)) ids << addon.id;
  }
  auto codesQuery = TableQuery::from(QStringLiteral("adicionais"));
  codesQuery.select(QStringLiteral("id,codigo_integracao"));
  const QString idColumn = QStringLiteral("id");
  const auto read = co_await backend.client.rowsByIds(codesQuery, idColumn, ids);
  // Integration codes only label the rows for outside systems: without them the rows go as null.
  QHash<QString, QString> codes;
  if (read) {
    for (const auto &value : *read) {
      const auto row = value.toObject();
      // An id read twice keeps the code of the last row.
      codes.insert(row.value("id").toString(), row.value("codigo_integracao").toString());
    }
  }

  const QJsonArray rows = orderAddonRows(request, codes);
  auto insert = TableQuery::from(QStringLiteral("pedido_adicionais"));
  insert.insert(rows);
  // The insert runs before any stock is taken, so a failed insert leaves the stock untouched.
  const auto inserted = co_await backend.client.run(insert);
  if (!inserted) {
    // The report sums the subtotals actually written, so a free order reports 0.
    double total = 0;
    for (const auto &row : rows) total += row.toObject().value("subtotal").toDouble();
    backend::InconsistencyOptions report;
    report.entityId = request.orderId;
    report.tenantId = request.tenantId;
    report.module = kModule;
    report.entityType = QStringLiteral("pedido");
    report.data = QJsonObject{{"adicionais_qtd", rows.size()},
                              {"valor_total", total},
                              {"adicional_ids", QJsonArray::fromStringList(ids)},
                              {"gratis", request.freeOrder},
                              {"supabase_error", inserted.error().toJson()}};
    backend.logger.captureInconsistency(QStringLiteral("adicional.insert.failed"), report);
    co_return std::unexpected(QStringLiteral("Falha ao gravar adicionais do pedido: ") +
                              inserted.error().message);
  }

  // Stock rows are taken one at a time. The first refusal stops the loop, so later rows stay
  // untaken and earlier ones stay taken until giveBackAddonStock runs.
  for (const auto &[availability, quantity] : stockToTake(request.addons)) {
    // The backend checks and takes in one step, and marks this order's rows of that stock as
    // taken in the same step: a marker is never set for stock that was not taken.
    const QJsonObject params{{"p_disponibilidade_id", availability},
                             {"p_quantidade", quantity},
                             {"p_pedido_id", request.orderId}};
    const backend::RpcCall take(QStringLiteral("decrementar_estoque_adicional"), params);
    const auto taken = co_await backend.client.rpc(take);
    if (taken) continue;
    backend::InconsistencyOptions report;
    report.entityId = request.orderId;
    report.tenantId = request.tenantId;
    report.module = kModule;
    report.entityType = QStringLiteral("pedido");
    report.data = QJsonObject{{"disponibilidade_id", availability},
                              {"quantidade", quantity},
                              {"supabase_error", taken.error().toJson()}};
    backend.logger.captureInconsistency(QStringLiteral("adicional.estoque.reserva_falhou"), report);
    co_return std::unexpected(QStringLiteral("Estoque insuficiente no adicional: ") +
                              taken.error().message);
  }
  co_return {};
}

// Takes each addition's number of combos in the given order. The first refusal returns with the
// combo's name, and the remaining additions are left untaken.
QCoro::Task<std::expected<void, QString>> takeComboSales(SalesBackend backend, QString orderId,
                                                         QList<ComboSale> sales) {
  for (const auto &sale : sales) {
    const QJsonObject params{
        {"p_combo_id", sale.comboId}, {"p_quantidade", sale.quantidade}, {"p_pedido_id", orderId}};
    const backend::RpcCall take(QStringLiteral("incrementar_vendas_combo"), params);
    const auto taken = co_await backend.client.rpc(take);
    if (!taken)
      co_return std::unexpected(sale.comboNome + QStringLiteral(": ") + taken.error().message);
  }
  co_return {};
}

QCoro::Task<> giveBackAddonStock(SalesBackend backend, QString orderId) {
  // Reads only this order's rows that carry both a stock row and a taken marker, so rows never
  // taken and rows already given back are skipped.
  auto query = TableQuery::from(QStringLiteral("pedido_adicionais"));
  query.select(QStringLiteral("id,quantidade,adicional_disponibilidade_id"))
      .eq(QStringLiteral("pedido_id"), orderId)
      .notNull(QStringLiteral("estoque_reservado_em"))
      .notNull(QStringLiteral("adicional_disponibilidade_id"));
  const auto rows = co_await backend.client.rows(query);
  // If the read fails, nothing is given back and the rollback still completes.
  if (!rows) co_return;
  for (const auto &value : *rows) {
    const auto row = value.toObject();
    // Given back and unmarked in one step, only while the row is still marked.
    const QJsonObject params{
        {"p_disponibilidade_id", row.value("adicional_disponibilidade_id").toString()},
        {"p_quantidade", row.value("quantidade").toInt()},
        {"p_pedido_adicional_id", row.value("id").toString()}};
    const backend::RpcCall giveBack(QStringLiteral("incrementar_estoque_adicional"), params);
    const auto given = co_await backend.client.rpc(giveBack);
    Q_UNUSED(given);  // a row that fails keeps its marker for a later run
  }
}

}  // namespace velatto::sales
