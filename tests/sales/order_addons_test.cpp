/*
 * Tests the add-on helpers that turn a sale draft's combo entries and chosen add-ons into order
 * rows, stock to take and combo counts. selection() builds an add-on whose subtotal is unit ×
 * quantity, with a fixed use date. comboLine() builds a ticket line marked as part of a combo
 * group; its id is made from the group and the total, so two lines of one group differ.
 */
#include "app/sales/addons/order_addons.h"

#include <gtest/gtest.h>

using namespace velatto::sales;

namespace {

AddonSelection selection(const char *id, int quantity, double unit,
                         std::optional<QString> availability = std::nullopt) {
  AddonSelection addon;
  addon.id = QString::fromLatin1(id);
  addon.nome = addon.id;
  addon.quantidade = quantity;
  addon.preco_unitario = unit;
  addon.subtotal = unit * quantity;
  addon.disponibilidade_id = std::move(availability);
  addon.data_uso = QStringLiteral("2026-03-14");
  return addon;
}

TicketLine comboLine(const char *group, const char *combo, int combos, double total) {
  TicketLine line;
  line.itemId = QString::fromLatin1(group) + QString::number(total);
  line.tipoIngressoId = QStringLiteral("t");
  line.precoTotal = total;
  line.combo = ComboMarker{QString::fromLatin1(group),
                           QString::fromLatin1(combo),
                           QStringLiteral("Combo ") + QString::fromLatin1(combo),
                           QStringLiteral("item"),
                           QrMode::PorPessoa,
                           combos};
  return line;
}

}  // namespace

TEST(OrderAddons, RowsCarryCombosFirstAndChargeNothingForGiftsOrFreeOrders) {
  const ComboAddonEntry paid{"almoco", "c1", "i1", "Almoço", 2, 59.9, false};
  const ComboAddonEntry gift{"pipoca", "c1", "i2", "Pipoca", 1, 12, true};
  struct Case {
    const char *name;
    bool freeOrder;
    // unit prices and subtotals of: the paid entry, the gift, the chosen add-on
    QList<double> unit;
    QList<double> subtotal;
  };
  // Two lunches at 59.90 make 119.80, the gift is charged 0, and the chosen add-on costs 3 × 40 =
  // 120; a free order charges 0 everywhere.
  const Case cases[] = {
      {"paid order", false, {59.9, 0, 40}, {119.8, 0, 120}},
      {"courtesy", true, {0, 0, 0}, {0, 0, 0}},
  };
  for (const auto &c : cases) {
    OrderAddonsRequest request{
        "tenant", "order", {selection("cavalo", 3, 40, "disp-1")}, {paid, gift}, c.freeOrder};
    // Integration codes by add-on id; the empty code given for cavalo must come out as null.
    const auto rows = orderAddonRows(request, {{"almoco", "ALM"}, {"cavalo", ""}});
    ASSERT_EQ(rows.size(), 3) << c.name;
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const auto row = rows[i].toObject();
      EXPECT_DOUBLE_EQ(row.value("preco_unitario").toDouble(), c.unit[i]) << c.name << i;
      EXPECT_DOUBLE_EQ(row.value("subtotal").toDouble(), c.subtotal[i]) << c.name << i;
      EXPECT_EQ(row.value("pedido_id").toString(), "order");
      // The marker is the backend's to set when it takes the stock.
      EXPECT_TRUE(row.value("estoque_reservado_em").isNull());
    }
    // Rows come as the paid combo entry, then the gift, then the chosen add-on; combo rows carry
    // no availability or use date.
    const auto entry = rows[0].toObject();
    EXPECT_EQ(entry.value("combo_item_id").toString(), "i1");
    EXPECT_EQ(entry.value("codigo_integracao").toString(), "ALM");
    EXPECT_TRUE(entry.value("adicional_disponibilidade_id").isNull());
    EXPECT_TRUE(entry.value("data_uso").isNull());
    EXPECT_TRUE(rows[1].toObject().value("is_brinde").toBool());
    const auto chosen = rows[2].toObject();
    EXPECT_TRUE(chosen.value("combo_id").isNull());
    EXPECT_EQ(chosen.value("adicional_disponibilidade_id").toString(), "disp-1");
    EXPECT_EQ(chosen.value("data_uso").toString(), "2026-03-14");
    EXPECT_TRUE(chosen.value("codigo_integracao").isNull());  // an empty code goes as null
  }
}

TEST(OrderAddons, StockIsTakenOncePerStockRowWithTheSummedUnits) {
  // A banded add-on's categories share one stock row; rows without stock or units take nothing.
  const QList<AddonSelection> addons{
      selection("boia", 4, 50, "disp-boia"),       selection("cavalo", 1, 40, "disp-cavalo"),
      selection("boia", 6, 40, "disp-boia"),       selection("protetor", 2, 25),
      selection("armario", 0, 20, "disp-armario"), selection("foto", 1, 35, QString())};
  // boia appears twice on disp-boia, 4 + 6 = 10. protetor has no stock row, armario has 0 units
  // and foto has an empty id, so none of those three appears.
  const QList<std::pair<QString, int>> expected{{"disp-boia", 10}, {"disp-cavalo", 1}};
  EXPECT_EQ(stockToTake(addons), expected);
}

TEST(OrderAddons, EachComboAdditionCountsOnceWithItsLinesTotal) {
  SaleDraft draft;
  // Group g1 spans two lines, 300 + 384 = 684, yet counts as one sale of 2 combos; the line
  // without a combo is skipped.
  draft.itens = {comboLine("g1", "familia", 2, 300), comboLine("g2", "kids", 1, 55),
                 comboLine("g1", "familia", 2, 384), TicketLine{}};
  draft.adicionaisCombo.insert("g2", {ComboAddonEntry{"pipoca", "kids", "i", "Pipoca", 1, 12}});
  // An entry for a group no longer in the cart, which comboEntriesInCart must leave out.
  draft.adicionaisCombo.insert("gone", {ComboAddonEntry{"x", "old", "i", "X", 1, 5}});
  const QList<ComboSale> expected{{"g1", "familia", "Combo familia", 2, 684},
                                  {"g2", "kids", "Combo kids", 1, 55}};
  EXPECT_EQ(comboSales(draft), expected);
  // Entries of a combo no longer in the cart are not written.
  ASSERT_EQ(comboEntriesInCart(draft).size(), 1);
  EXPECT_EQ(comboEntriesInCart(draft).first().adicionalId, "pipoca");
}
