/*
 * Checks the combo sale rules: whether a combo may be sold for a use day at a given local time,
 * how its price and original price come out with and without fluctuation tables, how many of it a
 * sale may still add given stock, limits and cart contents, which combos the listing keeps and in
 * what order, what its card shows, and how a date window passes a day. Combo records are built
 * from JSON rows through comboRecordFromRow, and stock rows through a helper giving each ticket
 * type an availability id of the form disp-<type>. Every case uses the same use day.
 */
#include "app/sales/addons/combo_cards.h"
#include "app/sales/addons/combo_listing.h"
#include "app/sales/addons/combo_pricing.h"
#include "app/sales/addons/combo_record.h"
#include "app/sales/addons/combo_sale_rules.h"
#include "app/sales/addons/sale_window.h"
#include "sale_fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velatto::sales;

namespace {

// Use day of every case: cutoffs, listed days, fluctuation rows and cart holdings are all taken
// against it.
const QString kDay = QStringLiteral("2026-03-14");

QJsonObject json(const char *text) {
  // Text that fails to parse gives an empty object, which comboRecordFromRow then has to accept or
  // refuse.
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A combo of `items` as the combo list reads it (only what a case sets is in the row).
ComboRecord combo(const char *row) {
  // A row that does not parse fails the test and yields a default record, so the remaining cases
  // still run.
  auto record = comboRecordFromRow(json(row));
  EXPECT_TRUE(record.has_value()) << row;
  return record.value_or(ComboRecord{});
}

// The time must be given with seconds ("HH:mm:ss"); the result is in local time, as the cutoffs
// are.
QDateTime local(const QString &day, const QString &time) {
  return QDateTime(QDate::fromString(day, Qt::ISODate), QTime::fromString(time, "HH:mm:ss"),
                   Qt::LocalTime);
}

// One availability row per ticket type, with id "disp-" plus the type and the stock left, as the
// listing reads them.
QJsonArray stock(std::initializer_list<std::pair<const char *, int>> rows) {
  QJsonArray out;
  for (const auto &[type, left] : rows) {
    out.append(QJsonObject{{"id", QStringLiteral("disp-") + type},
                           {"tipo_ingresso_id", type},
                           {"estoque_disponivel", left}});
  }
  return out;
}

}  // namespace

TEST(ComboSaleRules, WindowsCutoffAndSoldOut) {
  struct Case {
    const char *name;
    const char *row;
    QString now;  // local "yyyy-MM-dd HH:mm:ss"
    bool sellable;
  };
  // Rows hold only what each case sets. For example, one day ahead with 18:00:00 on a use day of
  // 2026-03-14 closes at 2026-03-13 18:00:00, so 17:59:59 sells and 18:00:00 does not.
  const Case cases[] = {
      {"no rule", R"({"id": "c", "ativo": true})", "2026-03-14 23:00:00", true},
      {"inactive", R"({"id": "c", "ativo": false})", "2026-03-10 10:00:00", false},
      // 18:00 one day before: sold until 17:59:59 of the day before.
      {"before the cutoff",
       R"({"id": "c", "dias_antecedencia_venda": 1, "hora_corte_venda": "18:00:00"})",
       "2026-03-13 17:59:59", true},
      {"at the cutoff",
       R"({"id": "c", "dias_antecedencia_venda": 1, "hora_corte_venda": "18:00:00"})",
       "2026-03-13 18:00:00", false},
      // Days ahead without a time close at 23:59:59.
      {"days only", R"({"id": "c", "dias_antecedencia_venda": 2})", "2026-03-12 23:59:58", true},
      {"days only, late", R"({"id": "c", "dias_antecedencia_venda": 2})", "2026-03-12 23:59:59",
       false},
      // A time alone closes the day itself; unreadable parts count as 0.
      {"time on the day", R"({"id": "c", "hora_corte_venda": "09:xx"})", "2026-03-14 08:59:59",
       true},
      {"time on the day, late", R"({"id": "c", "hora_corte_venda": "09:xx"})",
       "2026-03-14 09:00:00", false},
      {"sold out", R"({"id": "c", "quantidade_maxima": 10, "quantidade_vendida": 10})",
       "2026-03-10 10:00:00", false},
      {"zero maximum is none", R"({"id": "c", "quantidade_maxima": 0, "quantidade_vendida": 9})",
       "2026-03-10 10:00:00", true},
      {"sale window passed",
       R"({"id": "c", "venda_inicio": "2026-01-01", "venda_fim": "2026-03-01"})",
       "2026-03-10 10:00:00", false},
      {"listed use days",
       R"({"id": "c", "produto_modo": "especificas", "produto_datas": ["2026-03-14"]})",
       "2026-03-10 10:00:00", true},
      {"not a listed use day",
       R"({"id": "c", "produto_modo": "especificas", "produto_datas": ["2026-03-15"]})",
       "2026-03-10 10:00:00", false},
      // Windows that set nothing fall back to the older single window, for both tests.
      {"older window, use day out",
       R"({"id": "c", "data_inicio": "2026-03-01", "data_fim": "2026-03-13"})",
       "2026-03-10 10:00:00", false},
      {"older window, sold too early",
       R"({"id": "c", "data_inicio": "2026-03-11", "data_fim": "2026-03-20"})",
       "2026-03-10 10:00:00", false},
      // The record's own sale window is tested instead of the older one, which opens later.
      {"own window wins", R"({"id": "c", "data_inicio": "2026-03-11", "venda_modo": "range",
        "venda_inicio": "2026-03-01"})",
       "2026-03-10 10:00:00", true},
  };
  for (const auto &c : cases) {
    // Splits "yyyy-MM-dd HH:mm:ss" at its single space into the day and the time.
    const QStringList parts = c.now.split(' ');
    // The case name is streamed so a failure says which row broke.
    EXPECT_EQ(comboSellable(combo(c.row), kDay, local(parts[0], parts[1])), c.sellable) << c.name;
  }
}

TEST(ComboPricing, EachKindOfComboWithAndWithoutFluctuation) {
  // Two adults (category price 120, the day's fluctuation price 150), one child (lot price 80, no
  // fluctuation row for its category), a paid add-on at 20 and a gift.
  const char *items = R"("combo_itens": [
      {"id": "i1", "tipo_ingresso_id": "passe", "categoria_lote_id": "adulto", "quantidade": 2,
       "preco_unitario": 0, "categorias_lote": {"nome": "Adulto", "preco": 120}},
      {"id": "i2", "tipo_ingresso_id": "passe", "categoria_lote_id": "crianca", "quantidade": 1,
       "preco_unitario": 70, "lotes_ingresso": {"nome": "Infantil", "preco": 80}},
      {"id": "i3", "adicional_id": "almoco", "quantidade": 1, "preco_unitario": 20},
      {"id": "i4", "adicional_id": "pipoca", "is_brinde": true, "quantidade": 1,
       "preco_unitario": 12}])";
  // Fluctuation data exists only for the "passe" type: an active setting and one row for the use
  // day and the adult category, giving the 150 used below; the child category has no row and keeps
  // its lot price.
  FluctuationTables fluctuating;
  BarTable table;
  table.add(BarRow{kDay, "adulto", {}, "BAR", 1, 150, {}, {}});
  fluctuating.byType.insert("passe", {QJsonObject{{"ativo", true}}, table});

  struct Case {
    const char *name;
    QString head;
    bool fluctuation;
    std::optional<double> price;
    double original;
  };
  // Original values come from the items: adult at the category or fluctuation price, child at its
  // lot price of 80 rather than its preco_unitario of 70, the add-on at 20, and the gift excluded.
  // For "rounds to cents", 340 less 33.333 % is 226.6678, expected as 226.67.
  const Case cases[] = {
      // 2 × 120 + 80 + 20 = 340, less 10 %.
      {"percentual", R"("tipo_desconto": "percentual", "percentual_desconto": 10)", false, 306,
       340},
      // 2 × 150 + 80 + 20 = 400; 400 × 0.85 = 340.
      {"percentual, fluctuating", R"("tipo_desconto": "percentual", "percentual_desconto": 15)",
       true, 340, 400},
      {"percentual rounds to cents",
       R"("tipo_desconto": "percentual", "percentual_desconto": 33.333)", false, 226.67, 340},
      {"gifts are the benefit", R"("tipo_desconto": "brinde", "preco_combo": 1)", true, 400, 400},
      {"fixed keeps its prices", R"("tipo_desconto": "fixo", "preco_combo": 299.9,
        "preco_original": 350)",
       false, 299.9, 350},
      {"fixed without original", R"("tipo_desconto": "fixo", "preco_combo": 299.9)", false, 299.9,
       299.9},
      {"fixed, fluctuating original", R"("tipo_desconto": "fixo", "preco_combo": 299.9,
        "preco_original": 350)",
       true, 299.9, 400},
      {"fixed without a price is not sold", R"("tipo_desconto": "fixo")", false, std::nullopt, 0},
  };
  for (const auto &c : cases) {
    // Each case's discount fields are spliced into the same items, so only the kind of combo and
    // the fluctuation flag vary.
    const QString row = QStringLiteral(R"({"id": "c", %1, %2})").arg(c.head, items);
    const auto record = comboRecordFromRow(QJsonDocument::fromJson(row.toUtf8()).object());
    ASSERT_TRUE(record) << c.name;
    // Without fluctuation, an empty FluctuationTables is passed, so every adult is priced at the
    // category's 120.
    const auto price = comboPrice(*record, c.fluctuation ? fluctuating : FluctuationTables(), kDay);
    ASSERT_EQ(price.has_value(), c.price.has_value()) << c.name;
    if (!price) continue;
    EXPECT_DOUBLE_EQ(price->precoCombo, *c.price) << c.name;
    EXPECT_DOUBLE_EQ(price->precoOriginal, c.original) << c.name;
    // The lines will share the price by these values.
    EXPECT_DOUBLE_EQ(price->itens[0].valor, c.fluctuation ? 150 : 120) << c.name;
    EXPECT_DOUBLE_EQ(price->itens[1].valor, 80) << c.name;
  }
}

TEST(ComboListing, MaximumCountsStockCapsAndWhatTheCartHolds) {
  // Each combo takes 3 tickets of type t, and at most 5 combos may go in one sale.
  const auto threePerCombo = combo(R"({"id": "c", "max_por_pedido": 5, "tipo_desconto": "brinde",
      "combo_itens": [{"id": "i", "tipo_ingresso_id": "t", "quantidade": 3, "preco_unitario": 10}]})");
  SaleDraft draft;
  // Holdings are recomputed from the current draft on every call, so later changes to the draft
  // are seen.
  const auto held = [&] { return cartHoldings(draft, kDay); };
  // Lists a single record against the given stock and expects exactly one listing back.
  const auto only = [&](const ComboRecord &record, const QJsonArray &rows) {
    const auto listings = comboListings({record}, rows, {}, kDay);
    EXPECT_EQ(listings.size(), 1);
    return listings.value(0);
  };

  // 10 left and 3 units per combo: 3 combos, though 5 are allowed per sale.
  auto listing = only(threePerCombo, stock({{"t", 10}}));
  // 10 units at 3 per combo allow floor(10 / 3) = 3, below the per-sale cap of 5.
  EXPECT_EQ(comboMaximum(listing, held()), 3);
  // The offer maps each ticket type to the availability row its stock came from.
  EXPECT_EQ(listing.offer.disponibilidadePorIngresso.value("t"), "disp-t");

  // Tickets of that type and day already in the cart use the same stock.
  sale_fixtures::addLine(draft, "l1", 10, 2, "t", kDay);
  // The ticket line of the same type and day uses up stock the combos would need, leaving room for
  // 2.
  EXPECT_EQ(comboMaximum(listing, held()), 2);
  // So do combos already added: 2 combos (6 tickets) leave 4 units (1 combo), and 3 of the 5
  // per sale.
  draft = SaleDraft();
  ASSERT_EQ(addCombo(draft, listing.offer, 2, kDay).kind, ComboAdditionResult::Kind::Added);
  EXPECT_EQ(comboMaximum(listing, held()), 1);
  // With 100 units, stock is no limit; the cap of 5 per sale less the 2 combos held leaves 3.
  EXPECT_EQ(comboMaximum(only(threePerCombo, stock({{"t", 100}})), held()), 3);
  // Lines of another day do not count.
  EXPECT_EQ(comboMaximum(listing, cartHoldings(draft, "2026-03-15")), 3);

  // The global maximum left, less the cart's.
  auto limited = threePerCombo;
  // 10 allowed overall with 9 already sold leaves 1, and the empty cart holds none of it.
  limited.quantidadeMaxima = 10;
  limited.quantidadeVendida = 9;
  EXPECT_EQ(comboMaximum(only(limited, stock({{"t", 100}})), CartHoldings()), 1);
  // A cap of 0 per sale offers nothing.
  limited = threePerCombo;
  // A per-sale cap of 0 is taken as a cap, not as "no limit".
  limited.maxPorPedido = 0;
  EXPECT_EQ(comboMaximum(only(limited, stock({{"t", 100}})), CartHoldings()), 0);
}

TEST(ComboListing, KeepsCombosWithTicketsInStockHighlightedFirstThenByPrice) {
  const QList<ComboRecord> combos = {
      combo(R"({"id": "cheap", "nome": "Barato", "tipo_desconto": "fixo", "preco_combo": 50,
          "combo_itens": [{"id": "i", "tipo_ingresso_id": "a"}]})"),
      combo(R"({"id": "dear", "nome": "Caro", "tipo_desconto": "fixo", "preco_combo": 90,
          "destaque": true, "combo_itens": [{"id": "i", "tipo_ingresso_id": "a"}]})"),
      combo(R"({"id": "middle", "tipo_desconto": "fixo", "preco_combo": 70,
          "combo_itens": [{"id": "i", "tipo_ingresso_id": "a"}]})"),
      // A ticket type without stock on the day, only add-ons, no items at all.
      combo(R"({"id": "no-stock", "tipo_desconto": "fixo", "preco_combo": 10,
          "combo_itens": [{"id": "i", "tipo_ingresso_id": "a"}, {"id": "j", "tipo_ingresso_id": "b"}]})"),
      combo(R"({"id": "addons-only", "tipo_desconto": "fixo", "preco_combo": 10,
          "combo_itens": [{"id": "i", "adicional_id": "x"}]})"),
      combo(R"({"id": "empty", "tipo_desconto": "fixo", "preco_combo": 10})"),
  };
  QStringList ids;
  // Type a has 5 units and type b none, so any combo needing b cannot be offered.
  for (const auto &listing : comboListings(combos, stock({{"a", 5}, {"b", 0}}), {}, kDay))
    ids << listing.combo.id;
  // no-stock is dropped for type b, addons-only and empty for having no tickets; the highlighted
  // one comes first, then the rest by ascending price, 50 before 70.
  EXPECT_EQ(ids, (QStringList{"dear", "cheap", "middle"}));
}

TEST(ComboCards, CompositionGiftsAndSavingForTheChosenNumber) {
  const auto record = combo(R"({"id": "c", "nome": "Aventura", "tipo_desconto": "percentual",
      "percentual_desconto": 10, "destaque": true, "combo_itens": [
        {"id": "i2", "adicional_id": "pipoca", "is_brinde": true, "quantidade": 1, "ordem": 3,
         "adicionais": {"nome": "Pipoca"}},
        {"id": "i1", "tipo_ingresso_id": "t", "quantidade": 2, "preco_unitario": 50, "ordem": 1,
         "tipos_ingresso": {"nome": "Passaporte"}, "categorias_lote": {"nome": "Adulto", "preco": 0},
         "lotes_ingresso": {"nome": "1º lote", "preco": 0}},
        {"id": "i3", "adicional_id": "toalha", "quantidade": 1, "preco_unitario": 20, "ordem": 2}]})");
  // The listing is built from the record with enough stock for its tickets.
  const auto listing = comboListings({record}, stock({{"t", 50}}), {}, kDay).value(0);
  // Card for 2 combos chosen out of a maximum of 4.
  const auto card = comboCard(listing, 2, 4);
  EXPECT_EQ(card.value("composicao").toString(),
            QStringLiteral("2x Passaporte Adulto + 1x Adicional + 1x Pipoca (GRÁTIS)"));
  EXPECT_EQ(card.value("ingressosTexto").toString(), QStringLiteral("1 combo = 2 ingresso(s)"));
  // Gifts are multiplied by the number of combos chosen: 1 popcorn per combo × 2.
  EXPECT_EQ(card.value("brindes").toString(), QStringLiteral("2× Pipoca"));
  // 120 of value sold at 108: for two combos 240 struck through, 216, and 24 saved (10 %).
  EXPECT_EQ(card.value("precoOriginalTexto").toString(), QStringLiteral("R$ 240,00"));
  EXPECT_EQ(card.value("precoTexto").toString(), QStringLiteral("R$ 216,00"));
  EXPECT_EQ(card.value("economiaTexto").toString(), QStringLiteral("economia de R$ 24,00 (10%)"));
  EXPECT_EQ(card.value("maximoTexto").toString(), QStringLiteral("máx. 4"));
  // At 2 of 4 the count can go both down and up.
  EXPECT_TRUE(card.value("podeDiminuir").toBool());
  EXPECT_TRUE(card.value("podeAumentar").toBool());
  // At the maximum of 4 the count can no longer go up.
  EXPECT_FALSE(comboCard(listing, 4, 4).value("podeAumentar").toBool());
}

TEST(SaleWindow, ModesBoundsAndListedDays) {
  struct Case {
    DateWindow window;
    QString day;
    bool passes;
  };
  // A default window passes any day; with no mode, the second field is a lower bound (from the
  // 15th refuses the 14th); in range mode the third is an upper bound (to the 13th refuses the
  // 14th).
  const Case cases[] = {
      {{}, "2026-03-14", true},
      {{std::nullopt, "2026-03-14", std::nullopt, {}}, "2026-03-14", true},
      {{std::nullopt, "2026-03-15", std::nullopt, {}}, "2026-03-14", false},
      {{QStringLiteral("range"), std::nullopt, "2026-03-13", {}}, "2026-03-14", false},
      {{QStringLiteral("especificas"), std::nullopt, std::nullopt, {"2026-03-14"}},
       "2026-03-14",
       true},
      // Listed days ignore the bounds; an empty list passes nothing.
      {{QStringLiteral("especificas"), "2026-03-20", std::nullopt, {"2026-03-14"}},
       "2026-03-14",
       true},
      {{QStringLiteral("especificas"), std::nullopt, std::nullopt, {}}, "2026-03-14", false},
  };
  // The tested day is streamed to tell failing cases apart.
  for (const auto &c : cases)
    EXPECT_EQ(passesWindow(c.window, c.day), c.passes) << c.day.toStdString();
}
