/*
 * Tests the add-on rules as plain functions. addonFromTicketRow and standaloneAddon turn backend
 * rows into Addon values. addonUnitPrice and strictAddonPrice price a unit from the add-on's
 * bands, or from its list and special prices. The quantity functions give the automatic, maximum
 * and toggled quantities for a group under the add-on's rule and stock. changeAddonQuantity
 * rewrites a cart's selection lines at the price their combined volume earns, and addonCard builds
 * the JSON a card shows from all of these.
 */
#include "app/sales/addons/addon_cards.h"
#include "app/sales/addons/addon_pricing.h"
#include "app/sales/addons/addon_quantities.h"
#include "app/sales/addons/addon_record.h"
#include "app/sales/addons/addon_selections.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velatto::sales;

namespace {

// Parses an object; text that is not a JSON object gives an empty one.
QJsonObject json(const char *text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Two categories, each from 1 unit at 50 and from 10 units at 40; the double one costs 80 on
// weekends, and the single one 30 in March 2026.
const char *kBands = R"({"categorias": [
    {"id": "dupla", "nome": "Dupla", "ordem": 2, "faixas": [
      {"preco": 50, "qtd_min": 1}, {"preco": 40, "qtd_min": 10},
      {"preco": 80, "qtd_min": 1, "dias_semana": [0, 6]}]},
    {"id": "individual", "nome": "Individual", "ordem": 1, "faixas": [
      {"preco": 50, "qtd_min": 1, "qtd_max": 9}, {"preco": 40, "qtd_min": 10},
      {"preco": 30, "qtd_min": 1, "data_inicio": "2026-03-01", "data_fim": "2026-03-31"},
      {"preco": 0, "qtd_min": 100}]}]})";

// Builds the banded add-on the way a ticket row brings it, with the bands as a JSON string rather
// than an object, which addonFromTicketRow must parse.
Addon banded() {
  auto row = json(R"({"id": "boia", "nome": "Boia", "regra_quantidade": "livre"})");
  row.insert("precos_faixa", QString::fromUtf8(kBands));  // as JSON text, as some rows keep it
  return addonFromTicketRow(row);
}

// A fixed-price add-on at 10 under the given quantity rule. A cap of 0 means no cap, and stock is
// counted only when a figure is given.
Addon plain(const char *rule, int cap = 0, std::optional<int> stock = std::nullopt) {
  Addon addon;
  addon.id = QStringLiteral("x");
  addon.nome = QStringLiteral("Extra");
  addon.preco = 10;
  addon.regra = quantityRuleFromName(QString::fromLatin1(rule));
  addon.quantidadeMaxima = cap;
  addon.controlaEstoque = stock.has_value();
  addon.estoque = stock;
  // Selection lines copy this id into disponibilidade_id.
  addon.disponibilidadeId = QStringLiteral("disp-x");
  return addon;
}

// kSaturday falls four days after this Tuesday; since the weekend band lists 0 and 6 and matches
// the Saturday, 0 is Sunday.
const QString kWeekday = QStringLiteral("2026-02-10");  // a Tuesday
const QString kSaturday = QStringLiteral("2026-02-14");

}  // namespace

TEST(AddonPricing, BandsByCategoryVolumeWeekdayAndDate) {
  const Addon boia = banded();
  ASSERT_TRUE(boia.faixas);
  // Categories are sorted by ordem, so "individual" (ordem 1) comes first although it is listed
  // second.
  EXPECT_EQ(boia.faixas->categorias.first().id, QStringLiteral("individual"));  // by `ordem`
  struct Case {
    const char *name;
    std::optional<QString> category;
    int volume;
    QString day;
    std::optional<double> price;
  };
  // Band choice, as these cases trace it. A dated band that holds for the day wins, and so does a
  // weekday band; otherwise the band with the highest minimum the volume reaches, within its
  // maximum, applies. For example, "dupla" at 12 units on a weekday: the 80 band is weekend-only
  // and both the 1 and 10 minimums hold, so 40. Without a day, dated and weekday bands are
  // skipped, and a volume of 0 meets no minimum.
  const Case cases[] = {
      {"first category when none", std::nullopt, 1, kWeekday, 50},
      {"from 10 units", QStringLiteral("individual"), 10, kWeekday, 40},
      {"up to its maximum", QStringLiteral("individual"), 9, kWeekday, 50},
      {"weekday bands first", QStringLiteral("dupla"), 12, kSaturday, 80},
      {"then the higher minimum", QStringLiteral("dupla"), 12, kWeekday, 40},
      {"dated bands before all", QStringLiteral("individual"), 12, "2026-03-07", 30},
      {"no day, no weekday band", QStringLiteral("dupla"), 1, QString(), 50},
      {"no day, no dated band", QStringLiteral("individual"), 1, QString(), 50},
      {"no such category", QStringLiteral("tripla"), 1, kWeekday, std::nullopt},
      {"no band holds", QStringLiteral("dupla"), 0, kWeekday, std::nullopt},
  };
  for (const auto &c : cases) {
    // No value comes back when the category is unknown or no band holds.
    EXPECT_EQ(addonUnitPrice(boia, c.category, c.volume, c.day), c.price) << c.name;
  }

  // Without bands the special price wins over the list price.
  auto lunch = plain("por_pessoa");
  EXPECT_EQ(addonUnitPrice(lunch, std::nullopt, 1, kWeekday), 10);
  lunch.precoEspecial = 8.5;
  EXPECT_EQ(addonUnitPrice(lunch, std::nullopt, 1, kWeekday), 8.5);
  // A text or an object without categories is no bands at all.
  EXPECT_FALSE(priceBandsFromJson(json(R"({"categorias": []})")));
  EXPECT_FALSE(priceBandsFromJson(QJsonValue(QStringLiteral("not json"))));
}

TEST(AddonPricing, StrictPriceRefusesWithTheOperatorsText) {
  const Addon boia = banded();
  // The error is the operator-facing message. A banded add-on with categories and none chosen asks
  // for a category.
  EXPECT_EQ(strictAddonPrice(boia, std::nullopt, 1, kWeekday).error(),
            QStringLiteral("Preço indisponível para \"Boia\": escolha a categoria"));
  EXPECT_EQ(
      strictAddonPrice(boia, QStringLiteral("dupla"), 0, kWeekday).error(),
      QStringLiteral("Preço indisponível para \"Boia\": nenhuma faixa cobre esta data/quantidade"));
  // At 100 units the band with minimum 100 holds, but its price is 0, which strict pricing refuses
  // as a band without a value.
  EXPECT_EQ(strictAddonPrice(boia, QStringLiteral("individual"), 100, kWeekday).error(),
            QStringLiteral("Preço indisponível para \"Boia\": faixa cadastrada sem valor"));
  auto nameless = boia;
  nameless.nome.clear();
  // An empty name is replaced by "adicional" in the message.
  EXPECT_EQ(strictAddonPrice(nameless, std::nullopt, 1, kWeekday).error(),
            QStringLiteral("Preço indisponível para \"adicional\": escolha a categoria"));
}

TEST(AddonQuantities, RulesCapsAndStock) {
  struct Case {
    const char *name;
    Addon addon;
    int persons;
    int held;
    int automatic;
    int maximum;
    int toggledOn;
  };
  // Each case sets persons and tickets equal, gives the units of the same stock held elsewhere,
  // then the expected automatic quantity, maximum and toggled-on quantity. Per person and per
  // ticket follow the group size, per order is 1, and free gives 0 automatic with a maximum of
  // 999. The maximum is then cut to the cap and to stock minus held: stock 3 with 2 held leaves 1.
  const Case cases[] = {
      // A group of 4 tickets: P = K = 4.
      {"per person", plain("por_pessoa"), 4, 0, 4, 4, 4},
      {"per person, capped at 2", plain("por_pessoa", 2), 4, 0, 4, 2, 2},
      {"per ticket", plain("por_ingresso"), 4, 0, 4, 4, 4},
      {"per order", plain("por_pedido", 0), 4, 0, 1, 1, 1},
      {"free", plain("livre"), 4, 0, 0, 999, 1},
      {"stock left", plain("por_pessoa", 0, 3), 4, 0, 4, 3, 3},
      // Units of the same stock already chosen elsewhere in the cart count.
      {"stock held elsewhere", plain("livre", 0, 3), 4, 2, 0, 1, 1},
      {"stock all held", plain("livre", 0, 3), 4, 3, 0, 0, 0},
      {"sold out", plain("livre", 0, 0), 4, 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    // automaticQuantity looks only at the rule, so cap and stock do not lower it.
    EXPECT_EQ(automaticQuantity(c.addon.regra, c.persons, c.persons), c.automatic) << c.name;
    EXPECT_EQ(maximumQuantity(c.addon, c.persons, c.persons, c.held), c.maximum) << c.name;
    // Toggling on from 0 gives the automatic quantity, or 1 where that is 0, never above the
    // maximum; toggling from 2 turns it off.
    EXPECT_EQ(toggledQuantity(c.addon, 0, c.persons, c.persons, c.held), c.toggledOn) << c.name;
    EXPECT_EQ(toggledQuantity(c.addon, 2, c.persons, c.persons, c.held), 0) << c.name;
  }
}

TEST(AddonSelections, QuantityChangesRewriteTheLinesAtTheirPrice) {
  const Addon extra = plain("livre");
  const QString day = kWeekday;
  // Adding 3 of an add-on priced 10 gives one line with subtotal 30, carrying the add-on's
  // availability id and the day.
  auto list = changeAddonQuantity({}, extra, 3, std::nullopt, day);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1);
  EXPECT_EQ(list->at(0).quantidade, 3);
  EXPECT_DOUBLE_EQ(list->at(0).subtotal, 30);
  EXPECT_EQ(list->at(0).disponibilidade_id, QStringLiteral("disp-x"));
  EXPECT_EQ(list->at(0).data_uso, day);
  // Zero or a negative quantity removes the line instead of keeping an empty one.
  EXPECT_TRUE(changeAddonQuantity(*list, extra, 0, std::nullopt, day)->isEmpty());
  EXPECT_TRUE(changeAddonQuantity(*list, extra, -4, std::nullopt, day)->isEmpty());

  // Banded: 6 of one category and 4 of the other make 10, so both cost 40.
  const Addon boia = banded();
  list = changeAddonQuantity({}, boia, 6, QStringLiteral("individual"), day);
  ASSERT_TRUE(list);
  EXPECT_DOUBLE_EQ(list->at(0).preco_unitario, 50);
  list = changeAddonQuantity(*list, boia, 4, QStringLiteral("dupla"), day);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2);
  // Each category gets its own line, named with the category name in parentheses.
  EXPECT_EQ(list->at(0).nome, QStringLiteral("Boia (Individual)"));
  EXPECT_EQ(list->at(0).categoria, QStringLiteral("individual"));
  EXPECT_EQ(list->at(1).categoria_nome, QStringLiteral("Dupla"));
  EXPECT_DOUBLE_EQ(list->at(0).preco_unitario, 40);
  EXPECT_DOUBLE_EQ(list->at(1).preco_unitario, 40);
  EXPECT_DOUBLE_EQ(list->at(1).subtotal, 160);
  // chosenQuantity adds up the quantities of every line with the add-on's id.
  EXPECT_EQ(chosenQuantity(*list, "boia"), 10);
  // One less: 9 units, back to 50 each.
  const auto fewer = changeAddonQuantity(*list, boia, 3, QStringLiteral("dupla"), day);
  ASSERT_TRUE(fewer);
  EXPECT_DOUBLE_EQ(fewer->at(0).preco_unitario, 50);

  // A price that cannot be worked out leaves the list as it was (the caller keeps it); 0 without a
  // category takes the add-on out.
  const auto refused = changeAddonQuantity(*list, boia, 2, std::nullopt, day);
  EXPECT_FALSE(refused);
  EXPECT_TRUE(changeAddonQuantity(*list, boia, 0, std::nullopt, day)->isEmpty());
}

TEST(AddonRecords, StockNotCountedIsNotSoldOut) {
  // Not counted: no stock figure, whatever the row says; counted: 0 is sold out.
  const auto uncounted = addonFromTicketRow(
      json(R"({"id": "a", "controla_estoque": false, "estoque_disponivel": 0})"));
  EXPECT_FALSE(uncounted.estoque);
  EXPECT_FALSE(uncounted.soldOut());
  EXPECT_EQ(maximumQuantity(uncounted, 1, 1), 999);
  const auto soldOut =
      addonFromTicketRow(json(R"({"id": "b", "controla_estoque": true, "estoque_disponivel": 0})"));
  EXPECT_TRUE(soldOut.soldOut());
  EXPECT_EQ(maximumQuantity(soldOut, 1, 1), 0);
  const auto card = addonCard({soldOut, {}, 1, 1, 0, kWeekday});
  // A sold-out card shows the sold-out seal and no control at all.
  EXPECT_EQ(card.value("selo").toString(), QStringLiteral("Esgotado"));
  EXPECT_EQ(card.value("controle"), QJsonValue());
  const auto few =
      addonFromTicketRow(json(R"({"id": "c", "controla_estoque": true, "estoque_disponivel": 3})"));
  // With 3 units of counted stock left, the seal warns that these are the last ones.
  EXPECT_EQ(addonCard({few, {}, 1, 1, 0, kWeekday}).value("selo").toString(),
            QStringLiteral("Últimas 3!"));
}

// standaloneAddon returns an add-on only when it is visible on the given day.
TEST(AddonRecords, StandaloneVisibilityByDatesWeekdaysAndStock) {
  const auto visible = [](const char *row, const QString &day) {
    return standaloneAddon(json(row), day).has_value();
  };
  EXPECT_TRUE(visible(R"({"id": "a"})", kWeekday));
  // An end date before the day hides it, while a start date on the day itself shows it.
  EXPECT_FALSE(visible(R"({"id": "a", "data_fim": "2026-02-09T23:00:00"})", kWeekday));
  EXPECT_TRUE(visible(R"({"id": "a", "data_inicio": "2026-02-10"})", kWeekday));
  EXPECT_TRUE(visible(R"({"id": "a", "dias_semana_visivel": [6, 0]})", kSaturday));
  EXPECT_FALSE(visible(R"({"id": "a", "dias_semana_visivel": [6, 0]})", kWeekday));
  // A listed visible date shows it even on a weekday outside its weekday list.
  EXPECT_TRUE(visible(R"({"id": "a", "dias_semana_visivel": [6], "datas_visivel": ["2026-02-10"]})",
                      kWeekday));
  // Counted stock needs a row of the day with stock left.
  EXPECT_FALSE(visible(R"({"id": "a", "controla_estoque": true})", kWeekday));
  EXPECT_FALSE(visible(R"({"id": "a", "controla_estoque": true, "adicional_disponibilidade": [
      {"id": "d", "data": "2026-02-10", "ativo": true, "estoque_disponivel": 0}]})",
                       kWeekday));
  EXPECT_FALSE(visible(R"({"id": "a", "controla_estoque": true, "adicional_disponibilidade": [
      {"id": "d", "data": "2026-02-10", "ativo": false, "estoque_disponivel": 5}]})",
                       kWeekday));
  const auto counted = standaloneAddon(json(R"({"id": "a", "controla_estoque": true,
      "regra_quantidade": "", "obrigatorio": true, "adicional_disponibilidade": [
      {"id": "d", "data": "2026-02-10", "ativo": true, "estoque_disponivel": 4}]})"),
                                       kWeekday);
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->estoque, 4);
  EXPECT_EQ(counted->disponibilidadeId, QStringLiteral("d"));
  // An empty quantity rule reads as Livre.
  EXPECT_EQ(counted->regra, QuantityRule::Livre);
  EXPECT_FALSE(counted->obrigatorio);  // never mandatory on its own
}

TEST(AddonCards, WhatEachKindOfCardOffers) {
  // A free-quantity add-on: toggles on, then shows a stepper.
  const auto freeAddon = plain("livre");
  // No selection yet: the card offers a tap to add and shows the unit price.
  auto card = addonCard({freeAddon, {}, 4, 4, 0, kWeekday});
  EXPECT_EQ(card.value("resumo").toString(), QStringLiteral("Toque para adicionar"));
  EXPECT_EQ(card.value("precoTexto").toString(), QStringLiteral("R$ 10,00"));
  EXPECT_EQ(card.value("unidade").toString(), QStringLiteral("por unidade"));
  EXPECT_TRUE(card.value("alternavel").toBool());
  const auto two = *changeAddonQuantity({}, freeAddon, 2, std::nullopt, kWeekday);
  card = addonCard({freeAddon, two, 4, 4, 0, kWeekday});
  // Once chosen, the summary shows the subtotal and the toggle gives way to a stepper.
  EXPECT_EQ(card.value("resumo").toString(), QStringLiteral("Adicionado · R$ 20,00"));
  EXPECT_EQ(card.value("controle").toString(), QStringLiteral("stepper"));
  EXPECT_FALSE(card.value("alternavel").toBool());

  // Per person: the automatic quantity, then a button; mandatory ones cannot be removed.
  auto perPerson = plain("por_pessoa");
  perPerson.destaque = true;
  card = addonCard({perPerson, {}, 4, 4, 0, kWeekday});
  // Per person with no selection shows the automatic quantity; destaque adds the hint to offer it
  // to the customer.
  EXPECT_EQ(card.value("resumo").toString(), QStringLiteral("4× automático"));
  EXPECT_EQ(card.value("dica").toString(), QStringLiteral("Ofereça ao cliente"));
  EXPECT_EQ(card.value("unidade").toString(), QStringLiteral("por pessoa"));
  perPerson.obrigatorio = true;
  const auto four = *changeAddonQuantity({}, perPerson, 4, std::nullopt, kWeekday);
  card = addonCard({perPerson, four, 4, 4, 0, kWeekday});
  // A mandatory add-on that is already chosen offers Remover with the button disabled, and no hint
  // shows.
  EXPECT_EQ(card.value("botao").toString(), QStringLiteral("Remover"));
  EXPECT_FALSE(card.value("botaoHabilitado").toBool());
  EXPECT_FALSE(card.value("alternavel").toBool());
  EXPECT_EQ(card.value("dica"), QJsonValue());

  // Banded with two categories: no single price; rows priced for the chosen volume.
  const Addon boia = banded();
  const auto ten = *changeAddonQuantity(
      *changeAddonQuantity({}, boia, 6, QStringLiteral("individual"), kWeekday), boia, 4,
      QStringLiteral("dupla"), kWeekday);
  // With two categories the card has no single price. Each category row shows its unit price at
  // the cart's volume of 10, and the subtotal is 6×40 + 4×40 = 400.
  card = addonCard({boia, ten, 1, 1, 0, kWeekday});
  EXPECT_EQ(card.value("precoTexto"), QJsonValue());
  const auto rows = card.value("categorias").toArray();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toObject().value("precoTexto").toString(), QStringLiteral("R$ 40,00/un"));
  EXPECT_EQ(card.value("subtotalTexto").toString(), QStringLiteral("R$ 400,00"));
  // With no day and no selections, each row prices one unit at the plain band, 50.
  EXPECT_EQ(addonCard({boia, {}, 1, 1, 0, QString()})
                .value("categorias")
                .toArray()[0]
                .toObject()
                .value("precoTexto")
                .toString(),
            QStringLiteral("R$ 50,00/un"));
}
