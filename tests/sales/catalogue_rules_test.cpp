/*
 * Tests the catalogue's pure rules without a backend: how a date range splits into fluctuation
 * windows and where the horizon ends, how a lot's effective price and a ticket's display price are
 * chosen, how availability rows become calendar days and day tickets, how lots share a ticket's
 * stock, how typed quantities are read, and the Portuguese texts and compact currency format. A
 * fixed today keeps every date expectation the same on each run. adultBar builds the fluctuation
 * tables that the price and entry tests share.
 */
#include "app/sales/catalogue/bar_table.h"
#include "app/sales/catalogue/catalogue_entries.h"
#include "app/sales/catalogue/catalogue_snapshot.h"
#include "app/sales/catalogue/lot_quantities.h"
#include "app/sales/catalogue/price_windows.h"
#include "app/sales/common/money.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velatto::sales;

namespace {

// A fixed today instead of the current date, so offsets and windows do not depend on when the
// tests run.
const QDate kToday(2026, 12, 14);

QJsonObject json(const char *text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

QJsonArray jsonArray(const char *text) {
  return QJsonDocument::fromJson(QByteArray(text)).array();
}

// Builds one bar table for a single day with an adult row and a half-price row. Both an active
// type and a switched-off type use it, so only the type's flag decides whether it applies.
FluctuationTables adultBar(double adultPrice) {
  FluctuationTables tables;
  BarTable table;
  // The first row carries a full timestamp with an offset and the second only the date; both count
  // as the same day, because the second row's price is the one expected there.
  table.add(barRowFromJson(json(R"({"data": "2026-12-20T00:00:00+00:00",
      "categoria_lote_id": "adulto", "preco": 99, "nome": "BAR 1", "ordem": 1})")));
  // A later row of the same day and category wins.
  table.add(barRowFromJson(
      QJsonObject{{"data", "2026-12-20"}, {"categoria_lote_id", "adulto"}, {"preco", adultPrice}}));
  // The price arrives as text and is still read as 55.5.
  table.add(barRowFromJson(json(R"({"data": "2026-12-20", "categoria_lote_id": "meia",
                                    "preco": "55.5"})")));
  tables.byType.insert("passaporte", {json(R"({"ativo": true})"), table});
  // Same table, but its configuration is inactive, so its prices must never apply.
  tables.byType.insert("desligado", {json(R"({"ativo": false})"), table});
  return tables;
}

}  // namespace

// Each range is cut into past days up to yesterday, a near window from today through today plus
// 120 inclusive, and the rest from day 121 on. For example, -10..200 gives -10..-1, 0..120 and
// 121..200; a range inside one part stays whole.
TEST(FluctuationWindows, SplitAroundTodayAndTheNextHundredTwentyDays) {
  struct Case {
    const char *name;
    int start;
    int end;
    QList<std::pair<int, int>> windows;  // offsets from today
  };
  const Case cases[] = {
      {"before today to 200 days ahead", -10, 200, {{-10, -1}, {0, 120}, {121, 200}}},
      {"today to the horizon", 0, 60, {{0, 60}}},
      {"today to two years", 0, 730, {{0, 120}, {121, 730}}},
      {"only past days", -30, -5, {{-30, -5}}},
      {"exactly the near window", 0, 120, {{0, 120}}},
  };
  for (const auto &c : cases) {
    QList<DayRange> expected;
    for (const auto &[from, to] : c.windows) {
      expected.append({kToday.addDays(from), kToday.addDays(to)});
    }
    EXPECT_EQ(fluctuationWindows(kToday.addDays(c.start), kToday.addDays(c.end), kToday), expected)
        << c.name;
  }
}

// The horizon is the range's last day held between today plus 60 and today plus 730: 3 days out
// rises to 60, five years falls to 730, no last day gives 60, and 100 stays 100.
TEST(FluctuationWindows, HorizonFollowsTheLastDayWithinTwoMonthsAndTwoYears) {
  EXPECT_EQ(fluctuationHorizonEnd(kToday.addDays(3), kToday), kToday.addDays(60));
  EXPECT_EQ(fluctuationHorizonEnd(kToday.addYears(5), kToday), kToday.addDays(730));
  EXPECT_EQ(fluctuationHorizonEnd(std::nullopt, kToday), kToday.addDays(60));
  EXPECT_EQ(fluctuationHorizonEnd(kToday.addDays(100), kToday), kToday.addDays(100));
}

// The day's category price replaces the stored 120 only when the type has an active table with a
// row for that exact day and category. Any missing piece (category, day, row, active flag or
// table) falls back to 120.
TEST(EffectivePrice, TheCategoryPriceOfTheDayElseTheStoredPrice) {
  const auto tables = adultBar(129.9);
  struct Case {
    const char *name;
    const char *type;
    std::optional<QString> category;
    const char *day;
    double expected;
  };
  const Case cases[] = {
      {"fluctuation price of the category", "passaporte", "adulto", "2026-12-20", 129.9},
      {"numeric text is read", "passaporte", "meia", "2026-12-20", 55.5},
      {"lot without category", "passaporte", std::nullopt, "2026-12-20", 120},
      {"category without a row that day", "passaporte", "adulto", "2026-12-21", 120},
      {"category the table lacks", "passaporte", "crianca", "2026-12-20", 120},
      {"configuration switched off", "desligado", "adulto", "2026-12-20", 120},
      {"type without fluctuation", "barco", "adulto", "2026-12-20", 120},
  };
  for (const auto &c : cases) {
    EXPECT_DOUBLE_EQ(tables.effectivePrice(120, c.type, c.category, c.day), c.expected) << c.name;
  }
}

TEST(DisplayPrice, SpecificCategoryLowestLotOrBasePrice) {
  // The third lot has no category and is the cheapest at 45.
  const QList<PricedLot> lots = {{QString("meia"), 60}, {QString("adulto"), 110}, {{}, 45}};
  struct Case {
    const char *name;
    const char *type;
    QList<PricedLot> lots;
    double expected;
  };
  // By default the lowest lot wins. The specific-category mode shows that category's lot, or the
  // base price if the category has no lot, and acts as the default when no category is named. With
  // no lots the base price is shown, and 0 when it is null.
  const Case cases[] = {
      {"lowest lot", R"({"preco_base": 200})", lots, 45},
      {"the chosen category", R"({"preco_exibicao_modo": "categoria_especifica",
          "preco_exibicao_categoria_id": "adulto", "preco_base": 200})",
       lots, 110},
      {"chosen category without an active lot shows the base price",
       R"({"preco_exibicao_modo": "categoria_especifica", "preco_exibicao_categoria_id": "vip",
           "preco_base": 200})",
       lots, 200},
      {"a mode without its category is the lowest lot",
       R"({"preco_exibicao_modo": "categoria_especifica", "preco_base": 200})", lots, 45},
      {"no lot: base price", R"({"preco_base": 150})", {}, 150},
      {"no lot and no base price", R"({"preco_base": null})", {}, 0},
  };
  for (const auto &c : cases) {
    EXPECT_DOUBLE_EQ(displayPrice(json(c.type), c.lots), c.expected) << c.name;
  }
}

// d1 to d3 are the same day: a passport with one inactive lot, a boat, and a type whose only lot
// is inactive. d4 is the boat on the next day at a stored 40.
TEST(CatalogueEntries, DaysAndTicketsComeFromActiveLotsAtTheirEffectivePrices) {
  const auto rows = jsonArray(R"([
    {"id": "d1", "data": "2026-12-20", "estoque_disponivel": 30, "venda_encerra_em": null,
     "horario_entrada": "09:00:00", "horario_saida": "17:30:00",
     "tipos_ingresso": {"id": "passaporte", "nome": "Passaporte", "descricao": null,
       "imagem_url": "https://img/p.png", "tipo": "", "preco_base": 120,
       "cpf_opcional_por_idade": true, "idade_minima_cpf": 12,
       "modo_coleta_participantes": "pos_pagamento",
       "form_config": {"campos": [{"id": "nome", "tipo": "nome", "label": "Nome",
                                   "obrigatorio": true, "ordem": 0}]}},
     "lotes_ingresso": [
       {"id": "inteira", "nome": "Inteira", "preco": 120, "ativo": true, "categoria_lote_id": "adulto"},
       {"id": "meia", "nome": "Meia", "preco": 60, "ativo": true, "categoria_lote_id": "meia"},
       {"id": "antigo", "nome": "Antecipado", "preco": 10, "ativo": false, "categoria_lote_id": null}]},
    {"id": "d2", "data": "2026-12-20", "estoque_disponivel": 8,
     "tipos_ingresso": {"id": "barco", "nome": "Barco", "preco_base": 35, "cpf_opcional_por_idade": false,
       "idade_minima_cpf": 5},
     "lotes_ingresso": [{"id": "b1", "nome": "Adulto", "preco": 35, "ativo": true}]},
    {"id": "d3", "data": "2026-12-20", "estoque_disponivel": 8,
     "tipos_ingresso": {"id": "inativo", "nome": "Sem lotes", "preco_base": 1},
     "lotes_ingresso": [{"id": "x", "preco": 1, "ativo": false}]},
    {"id": "d4", "data": "2026-12-21", "estoque_disponivel": 8,
     "tipos_ingresso": {"id": "barco", "nome": "Barco", "preco_base": 35},
     "lotes_ingresso": [{"id": "b2", "nome": "Adulto", "preco": 40, "ativo": true}]}
  ])");
  const auto tables = adultBar(129.9);

  // Calendar days are keyed by ISO date. The 20th's minimum is the boat's 35, the lowest across
  // types; the inactive lots priced 10 and 1 do not count.
  const auto days = calendarDays(rows, tables);
  EXPECT_EQ(days.keys(), (QStringList{"2026-12-20", "2026-12-21"}));
  EXPECT_DOUBLE_EQ(days.value("2026-12-20").precoMinimo, 35);
  EXPECT_DOUBLE_EQ(days.value("2026-12-21").precoMinimo, 40);

  QJsonArray oneDay;
  // Only the three rows of the 20th make up that day.
  for (int i = 0; i < 3; ++i) oneDay.append(rows.at(i));
  // The map gives an image for the boat only, so the passport keeps the image URL from its own
  // row.
  const auto tickets = dayEntries(oneDay, {{"barco", "https://img/barco.png"}}, tables);
  ASSERT_EQ(tickets.size(), 2);  // the type without an active lot is not offered
  // Ascending by display price.
  EXPECT_EQ(tickets[0].id, QStringLiteral("barco"));
  EXPECT_EQ(tickets[0].imagemUrl, QStringLiteral("https://img/barco.png"));
  // The boat's row turns optional CPF by age off, so its age of 5 is dropped.
  EXPECT_EQ(tickets[0].cpfOpcionalIdadeMax, std::nullopt);
  const auto &passport = tickets[1];
  EXPECT_EQ(passport.data, QStringLiteral("2026-12-20"));
  EXPECT_EQ(passport.disponibilidadeId, QStringLiteral("d1"));
  EXPECT_EQ(passport.estoqueDisponivel, 30);
  EXPECT_EQ(passport.imagemUrl, QStringLiteral("https://img/p.png"));
  EXPECT_EQ(passport.tipo, std::nullopt);  // an empty kind reads as dayuse on the line
  // With optional CPF by age on, the minimum CPF age of 12 becomes the maximum age for which CPF
  // is optional.
  EXPECT_EQ(passport.cpfOpcionalIdadeMax, 12);
  EXPECT_EQ(passport.modoColetaParticipantes, CollectionMode::PosPagamento);
  ASSERT_TRUE(passport.formConfig);
  EXPECT_EQ(passport.formConfig->campos.size(), 1);
  ASSERT_EQ(passport.lotes.size(), 2);
  // The half-price lot, listed second in the row, comes first; the inactive Antecipado lot is
  // gone.
  EXPECT_EQ(passport.lotes[0].id, QStringLiteral("meia"));
  EXPECT_DOUBLE_EQ(passport.lotes[0].preco, 55.5);
  // The effective 55.5 comes from the bar table, while precoBase keeps the stored 60.
  EXPECT_DOUBLE_EQ(passport.lotes[0].precoBase, 60);
  // The Inteira lot is in the adult category, so it takes the bar's 129.9 instead of the stored
  // 120.
  EXPECT_DOUBLE_EQ(passport.lotes[1].preco, 129.9);
  // With no display mode set, the ticket shows its lowest lot.
  EXPECT_DOUBLE_EQ(passport.precoMinimo, 55.5);
}

// All three lots draw on the same 10 units. With a=4 and b=5, c may take at most 1, so setting 7
// clamps to 1 and a plus step stays there.
TEST(LotQuantities, LotsOfATicketShareTheDaysStock) {
  TicketEntry ticket;
  ticket.id = "t";
  ticket.estoqueDisponivel = 10;
  for (const char *id : {"a", "b", "c"}) {
    LotEntry lot;
    lot.id = QString::fromLatin1(id);
    ticket.lotes.append(lot);
  }
  LotQuantities quantities;
  quantities.set(ticket, "a", 4, false);
  quantities.set(ticket, "b", 5, false);
  EXPECT_EQ(quantities.maximum(ticket, "c", false), 1);
  quantities.set(ticket, "c", 7, false);
  EXPECT_EQ(quantities.of("c"), 1);
  quantities.step(ticket, "c", 1, false);
  EXPECT_EQ(quantities.of("c"), 1);  // plus stops at the maximum
  // canAdd is still true with the stock fully taken, because something is chosen.
  EXPECT_TRUE(quantities.canAdd(ticket, false));
  // a drops to 3 and a negative b clamps to 0, so 3 + 0 + 1 = 4 are chosen; an unknown lot id is
  // ignored.
  quantities.step(ticket, "a", -1, false);
  quantities.set(ticket, "b", -3, false);
  EXPECT_EQ(quantities.chosen(ticket), 4);
  quantities.set(ticket, "desconhecido", 3, false);
  EXPECT_EQ(quantities.chosen(ticket), 4);

  // take returns only the lots with a quantity (a with 3, c with 1), in lot order, and clears the
  // choice, which makes canAdd false again.
  const auto taken = quantities.take(ticket);
  ASSERT_EQ(taken.size(), 2);
  EXPECT_EQ(taken[0].lote.id, QStringLiteral("a"));
  EXPECT_EQ(taken[0].quantidade, 3);
  EXPECT_EQ(quantities.chosen(ticket), 0);
  EXPECT_FALSE(quantities.canAdd(ticket, false));
}

// With zero stock, a set without over-stock clamps to 0, while over-stock accepts 3. canAdd
// follows the same flag.
TEST(LotQuantities, SellingOverTheStockMayPickAQuantityOfASoldOutDay) {
  TicketEntry ticket;
  ticket.estoqueDisponivel = 0;
  LotEntry lot;
  lot.id = "a";
  ticket.lotes.append(lot);
  LotQuantities quantities;
  quantities.set(ticket, "a", 3, false);
  EXPECT_EQ(quantities.of("a"), 0);
  quantities.set(ticket, "a", 3, true);
  EXPECT_EQ(quantities.of("a"), 3);
  EXPECT_FALSE(quantities.canAdd(ticket, false));
  EXPECT_TRUE(quantities.canAdd(ticket, true));
}

TEST(LotQuantities, TypedQuantitiesKeepTheirWholePart) {
  struct Case {
    QJsonValue typed;
    int expected;
  };
  // The whole part is kept: 2.9 becomes 2 and "3,5" becomes 3. Empty, non-numeric, negative and
  // infinite input give 0, and huge values stop at 10,000.
  const Case cases[] = {
      {QJsonValue(7), 7},     {QJsonValue(2.9), 2},       {QJsonValue("4"), 4},
      {QJsonValue("3,5"), 3}, {QJsonValue(""), 0},        {QJsonValue("abc"), 0},
      {QJsonValue(-2), 0},    {QJsonValue(1e12), 10'000}, {QJsonValue("Infinity"), 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(typedQuantity(c.typed), c.expected)
        << QJsonDocument(QJsonArray{c.typed}).toJson().constData();
  }
}

TEST(CatalogueTexts, MonthDayAndSummaryInPortuguese) {
  EXPECT_EQ(monthTitle(QDate(2026, 12, 1)), QStringLiteral("Dezembro 2026"));
  EXPECT_EQ(monthTitle(QDate(2027, 3, 1)), QStringLiteral("Março 2027"));
  // The weekday name is capitalised and the month is written in lower case.
  EXPECT_EQ(dayTitle(QDate(2026, 12, 15)), QStringLiteral("Terça-feira, 15 de dezembro"));
  // With nothing chosen, the summary asks for a quantity instead of showing a count; 1 takes the
  // singular form.
  EXPECT_EQ(chosenSummary(0), QStringLiteral("Ajuste a quantidade de cada lote"));
  EXPECT_EQ(chosenSummary(1), QStringLiteral("1 ingresso selecionado"));
  EXPECT_EQ(chosenSummary(3), QStringLiteral("3 ingressos selecionados"));
  // The compact format drops trailing zero cents (120 and 120,5) and groups thousands with a dot.
  EXPECT_EQ(money::formatCurrencyCompact(120), QStringLiteral("R$ 120"));
  EXPECT_EQ(money::formatCurrencyCompact(120.5), QStringLiteral("R$ 120,5"));
  EXPECT_EQ(money::formatCurrencyCompact(1299.99), QStringLiteral("R$ 1.299,99"));
}
