#pragma once

#include "app/sales/access/sales_backend.h"
#include "app/sales/draft/sale_draft.h"

#include <QCoroTask>
#include <QJsonArray>

#include <expected>

// What combos and add-ons write when a sale becomes an order. The finalization calls these once
// the order row and its item rows exist, and before the order counts as complete:
//
//   1. writeOrderAddons: the add-on rows in one insert (combo add-on entries first, then the
//      per-ticket and stand-alone add-ons), then the add-on stock, one take per day's stock row;
//   2. takeComboSales: the sale counters of every combo in the cart.
//
// Both refuse with the text to show; the finalization then rolls the order back:
//
//   3. giveBackAddonStock: exactly the add-on stock this order took (idempotent: stock is given
//      back once per row, however often it runs);
//   4. deleting the order row gives the combo counters back (the backend does it with the row).
namespace velatto::sales {

struct OrderAddonsRequest {
  QString tenantId;
  QString orderId;
  QList<AddonSelection> addons;         // countedAddons(draft)
  QList<ComboAddonEntry> comboEntries;  // comboEntriesInCart(draft)
  bool freeOrder = false;               // courtesy or 100 % discount: every price written as 0
};

// One combo addition of the cart: what its counter takes and what the audit entry lists.
struct ComboSale {
  QString grupoId;
  QString comboId;
  QString comboNome;
  int quantidade = 0;  // combos
  double total = 0;    // Σ of its lines' totals
  bool operator==(const ComboSale &) const = default;
};

// The combo additions of the cart, in the order their first line appears.
[[nodiscard]] QList<ComboSale> comboSales(const SaleDraft &draft);
// The add-on entries of the combo additions still in the cart, in the same order.
[[nodiscard]] QList<ComboAddonEntry> comboEntriesInCart(const SaleDraft &draft);

// The `pedido_adicionais` rows of a request; `codes` maps add-on ids to their integration codes.
// Stock markers are left null: the backend sets them in the same step that takes the stock.
[[nodiscard]] QJsonArray orderAddonRows(const OrderAddonsRequest &request,
                                        const QHash<QString, QString> &codes);

// Per day's stock row, the units the add-ons take, in the order the rows first appear.
[[nodiscard]] QList<std::pair<QString, int>> stockToTake(const QList<AddonSelection> &addons);

// Refusals: "Falha ao gravar adicionais do pedido: {mensagem}", "Estoque insuficiente no
// adicional: {mensagem}" (each also reported as an inconsistency).
QCoro::Task<std::expected<void, QString>> writeOrderAddons(SalesBackend backend,
                                                           OrderAddonsRequest request);

// Takes the counters one combo addition after the other; the first refusal stops and answers
// "{combo}: {mensagem}" (the backend refuses past a combo's global maximum or its per-sale cap).
QCoro::Task<std::expected<void, QString>> takeComboSales(SalesBackend backend, QString orderId,
                                                         QList<ComboSale> sales);

// Rollback: gives back every add-on stock row of the order still marked as taken. A failure on one
// row is skipped (its marker stays, so a later run gives it back).
QCoro::Task<> giveBackAddonStock(SalesBackend backend, QString orderId);

}  // namespace velatto::sales
