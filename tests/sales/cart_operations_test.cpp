/*
 * Exercises the sale draft's cart operations: adding tickets by lot under stock and sales-closing
 * blocks, recording forced sales, splitting a combo's price across its lines, and editing,
 * removing, clearing and switching the product kind. Each test builds a fresh SaleDraft, drives
 * the free functions from the draft and checkout headers, and checks the lines (itens), the
 * participant slots (pessoas), and the side maps keyed by group id or by type and day. Forced-sale
 * records live in draft.overrides under the key type id, a bar, and the day. Lines, participants
 * and records are maintained by separate calls, so several tests check that one call leaves the
 * others' state alone.
 */
#include "app/sales/checkout/closing_recheck.h"
#include "app/sales/common/money.h"
#include "app/sales/draft/cart_edits.h"
#include "app/sales/draft/combo_addition.h"
#include "app/sales/draft/forced_sale_records.h"
#include "app/sales/draft/ticket_addition.h"
#include "app/sales/draft/totals.h"
#include "sale_fixtures.h"

#include <gtest/gtest.h>

using namespace velatto::sales;
using namespace sale_fixtures;

namespace {

// Fixed instant passed as the current time to every addTicket call, so the kPast and kFuture
// closing times are judged against the same moment on every run.
constexpr qint64 kNow = 1'765'000'000'000;  // 2025-12-06T05:46:40Z

// Builds an addition of one lot priced 45.5 for the ticket type tipo-a, so the forced-sale key is
// always tipo-a joined to the addition's day. The default stock of 100 and no closing time leave
// nothing blocked.
TicketAddition ticketAddition(int quantity, int stock = 100,
                              std::optional<QString> closesAt = std::nullopt) {
  TicketAddition addition;
  addition.ingresso.id = QStringLiteral("tipo-a");
  addition.ingresso.nome = QStringLiteral("Inteira");
  addition.ingresso.estoqueDisponivel = stock;
  addition.ingresso.vendaEncerraEm = closesAt;
  addition.ingresso.data = QStringLiteral("2025-12-20");
  addition.lotes = {
      {LotOffer{QStringLiteral("lote-1"), QStringLiteral("1º lote"), 45.5}, quantity}};
  return addition;
}

// Builds a ticket item whose stored unit price and value are equal. Tests that need them to differ
// overwrite valor afterwards.
ComboItem ticketItem(const QString &id, const QString &type, double price, int quantity = 1) {
  ComboItem item;
  item.id = id;
  item.tipoIngressoId = type;
  item.precoUnitario = price;
  item.valor = price;
  item.quantidade = quantity;
  item.ticketTypeName = QStringLiteral("Tipo ") + type;
  return item;
}

// Three tickets worth 40 each, so 120 in total, sold together for 100. Every combo test either
// splits this price or reuses it as a base.
ComboOffer threeTicketCombo() {
  ComboOffer offer;
  offer.comboId = QStringLiteral("combo-1");
  offer.comboNome = QStringLiteral("Família");
  offer.precoCombo = 100;
  offer.itens = {ticketItem("i1", "t1", 40), ticketItem("i2", "t2", 40),
                 ticketItem("i3", "t3", 40)};
  return offer;
}

// The tests use kPast as a closing time that has already gone by (the "closed" case is refused)
// and kFuture as one still open.
const auto kPast = QStringLiteral("2025-12-06T05:00:00Z");
const auto kFuture = QStringLiteral("2025-12-06T23:00:00Z");

}  // namespace

// Adding the same lot twice makes a new line each time instead of merging. Participant slots are
// appended per line, and each slot's index counts within its own line.
TEST(AddTicket, TheSameLotTwiceMakesTwoLinesEachWithItsParticipants) {
  SaleDraft draft;
  const auto admin = velatto::session::PermissionState::administrator();
  const auto first = addTicket(draft, ticketAddition(2), admin, kNow);
  const auto second = addTicket(draft, ticketAddition(1), admin, kNow);
  ASSERT_EQ(draft.itens.size(), 2);
  EXPECT_NE(first.itemIds, second.itemIds);
  EXPECT_EQ(first.messages, QStringList{QStringLiteral("Inteira × 2 adicionado")});
  const auto &line = draft.itens.first();
  EXPECT_EQ(line.tipo, QStringLiteral("dayuse"));
  EXPECT_EQ(line.modoColetaParticipantes, CollectionMode::Obrigatorio);
  EXPECT_EQ(line.disponibilidadeId, std::nullopt);
  // 45.5 × 2 = 91.
  EXPECT_DOUBLE_EQ(line.precoTotal, 91);
  // Two slots come from the first addition and one from the second. Slot 1 is the second
  // participant of the first line, and slot 2 is the first participant of the second line.
  ASSERT_EQ(draft.pessoas.size(), 3);
  EXPECT_EQ(line.data, QStringLiteral("2025-12-20"));
  EXPECT_EQ(draft.pessoas[1].itemId, first.itemIds[0]);
  EXPECT_EQ(draft.pessoas[1].index, 1);
  EXPECT_EQ(draft.pessoas[2].itemId, second.itemIds[0]);
  EXPECT_EQ(draft.pessoas[2].index, 0);
}

// The decision table for blocks: sales closing is checked before stock, a block needs its own
// permission, a reason does not replace a permission, and an addition with nothing blocked writes
// no record even when a reason is given.
TEST(AddTicket, BlockedAvailabilitiesAreRefusedOfferedForForcingOrForced) {
  using Kind = TicketAdditionResult::Kind;
  struct Case {
    const char *name;
    int stock;
    std::optional<QString> closesAt;
    QStringList permissions;
    std::optional<QString> reason;
    Kind kind;
    QString message;
    std::optional<ForcedSaleRecord> record;
  };
  const QStringList both = {"pdv.override_estoque", "pdv.override_encerramento"};
  // The addition asks for 2, so stock 1 or 0 is sold out and stock 100 is not. In "closed and sold
  // out, closing may be forced", the closing block can be forced but the stock block cannot, so
  // the refusal is kSoldOut.
  const Case cases[] = {
      {"sold out", 1, {}, {}, {}, Kind::Refused, kSoldOut, {}},
      {"closed", 100, kPast, {"pdv.override_estoque"}, {}, Kind::Refused, kSalesClosed, {}},
      {"closing is checked first",
       0,
       kPast,
       {"pdv.override_estoque"},
       {},
       Kind::Refused,
       kSalesClosed,
       {}},
      {"closed and sold out, closing may be forced",
       0,
       kPast,
       {"pdv.override_encerramento"},
       {},
       Kind::Refused,
       kSoldOut,
       {}},
      {"sold out, may force",
       1,
       kFuture,
       {"pdv.override_estoque"},
       {},
       Kind::NeedsForcedSale,
       {},
       {}},
      {"forced with a reason",
       0,
       kPast,
       both,
       QStringLiteral("Aniversariante"),
       Kind::Added,
       {},
       ForcedSaleRecord{true, true, QStringLiteral("Aniversariante")}},
      {"a reason does not replace the permission",
       0,
       {},
       {},
       QStringLiteral("x"),
       Kind::Refused,
       kSoldOut,
       {}},
      {"nothing blocked leaves no record",
       100,
       kFuture,
       {},
       QStringLiteral("x"),
       Kind::Added,
       {},
       {}},
      {"unreadable closing time does not close",
       100,
       QStringLiteral("amanhã"),
       {},
       {},
       Kind::Added,
       {},
       {}},
  };
  // Each case starts from an empty draft. When the result is not Added, the draft must stay
  // without lines and without records.
  for (const auto &c : cases) {
    SaleDraft draft;
    auto addition = ticketAddition(2, c.stock, c.closesAt);
    addition.motivoOverride = c.reason;
    const auto result = addTicket(draft, addition, permissionsWith(c.permissions), kNow);
    EXPECT_EQ(result.kind, c.kind) << c.name;
    if (c.kind == Kind::Refused) {
      EXPECT_EQ(result.refusal, c.message) << c.name;
    }
    // Only Added puts a line in the draft. Refused and NeedsForcedSale change nothing.
    EXPECT_EQ(draft.itens.size(), c.kind == Kind::Added ? 1 : 0) << c.name;
    if (c.record) {
      // Both flags are set because both blocks applied and were forced, and the reason is stored
      // as given.
      EXPECT_EQ(draft.overrides.value(QStringLiteral("tipo-a|2025-12-20")), *c.record) << c.name;
    } else {
      EXPECT_TRUE(draft.overrides.isEmpty()) << c.name;
    }
  }
}

// With stock 2, asking for 3 is over stock, and kPast closes sales. Because both permissions are
// held, the result asks for a forced sale listing both blocks instead of refusing.
TEST(AddTicket, ForcedSaleRequestCarriesTheBlocksThatApply) {
  SaleDraft draft;
  const auto result =
      addTicket(draft, ticketAddition(3, 2, kPast),
                permissionsWith({"pdv.override_estoque", "pdv.override_encerramento"}), kNow);
  EXPECT_EQ(result.kind, TicketAdditionResult::Kind::NeedsForcedSale);
  EXPECT_EQ(result.blocks, (SaleBlocks{true, true}));
}

// Stock is checked against the sum over every lot of one ticket type and day. The first attempt
// has no reason, so it only asks for a forced sale and adds nothing.
TEST(AddTicket, LotsOfOneTicketShareTheStockAndOneRecord) {
  const auto manager = permissionsWith({"pdv.override_estoque"});
  auto addition = ticketAddition(6, 10);
  addition.lotes.append({LotOffer{QStringLiteral("lote-2"), QStringLiteral("Meia"), 22.75}, 5});

  SaleDraft draft;
  // 6 + 5 over a stock of 10: each lot alone would fit, together they do not.
  EXPECT_EQ(addTicket(draft, addition, manager, kNow).kind,
            TicketAdditionResult::Kind::NeedsForcedSale);
  EXPECT_TRUE(draft.itens.isEmpty());

  // The surrounding spaces are trimmed away before the reason is stored, as the record checked
  // below shows.
  addition.motivoOverride = QStringLiteral("  Excursão escolar  ");
  const auto result = addTicket(draft, addition, manager, kNow);
  ASSERT_EQ(result.kind, TicketAdditionResult::Kind::Added);
  ASSERT_EQ(draft.itens.size(), 2);
  EXPECT_EQ(draft.itens[1].loteNome, QStringLiteral("Meia"));
  // 22.75 × 5 = 113.75.
  EXPECT_DOUBLE_EQ(draft.itens[1].precoTotal, 113.75);
  EXPECT_EQ(result.messages, (QStringList{QStringLiteral("Inteira × 6 adicionado"),
                                          QStringLiteral("Inteira × 5 adicionado")}));
  // 6 + 5 participant slots across the two lines.
  EXPECT_EQ(draft.pessoas.size(), 11);
  // Two lots produce one record, with the stock flag only, because no closing time was set.
  EXPECT_EQ(draft.overrides,
            (QMap<QString, ForcedSaleRecord>{
                {QStringLiteral("tipo-a|2025-12-20"),
                 ForcedSaleRecord{true, false, QStringLiteral("Excursão escolar")}}}));
}

// Records merge per key: the flags are OR-ed, and a new reason is appended after " / ". An
// addition with no block and no reason leaves the record untouched.
TEST(ForcedSaleRecords, ALaterForceKeepsEarlierFlagsAndReasons) {
  const auto admin = velatto::session::PermissionState::administrator();
  SaleDraft draft;
  auto overStock = ticketAddition(5, 2);
  overStock.motivoOverride = QStringLiteral("Grupo");
  ASSERT_EQ(addTicket(draft, overStock, admin, kNow).kind, TicketAdditionResult::Kind::Added);
  auto closing = ticketAddition(1, 100, kPast);
  closing.motivoOverride = QStringLiteral("Chegou atrasado");
  ASSERT_EQ(addTicket(draft, closing, admin, kNow).kind, TicketAdditionResult::Kind::Added);
  // An ordinary addition leaves the record as it is.
  ASSERT_EQ(addTicket(draft, ticketAddition(1), admin, kNow).kind,
            TicketAdditionResult::Kind::Added);
  EXPECT_EQ(draft.overrides.value(QStringLiteral("tipo-a|2025-12-20")),
            (ForcedSaleRecord{true, true, QStringLiteral("Grupo / Chegou atrasado")}));

  // Forcing the closing at finalization keeps the stock flag and appends the reason.
  SaleDraft stockOnly;
  // The same over-stock addition is repeated on a second draft, so its record starts with the
  // stock flag only, reason Grupo.
  ASSERT_EQ(addTicket(stockOnly, overStock, admin, kNow).kind, TicketAdditionResult::Kind::Added);
  // forceClosing takes the affected keys and a reason, and merges into existing records the same
  // way addTicket does.
  forceClosing(stockOnly, {QStringLiteral("tipo-a|2025-12-20")}, QStringLiteral("Atraso"));
  EXPECT_EQ(stockOnly.overrides.value(QStringLiteral("tipo-a|2025-12-20")),
            (ForcedSaleRecord{true, true, QStringLiteral("Grupo / Atraso")}));
}

// dropRecordsWithoutLines returns how many records it removed. A record is kept only while some
// line still matches its type and day.
TEST(ForcedSaleRecords, RecordsWithoutLinesAreDropped) {
  SaleDraft draft;
  auto forced = ticketAddition(5, 2);
  forced.motivoOverride = QStringLiteral("Grupo");
  const auto added =
      addTicket(draft, forced, velatto::session::PermissionState::administrator(), kNow);
  addForcedSaleRecord(draft, QStringLiteral("tipo-b|2025-12-21"),
                      ForcedSaleRecord{false, true, QStringLiteral("Outro dia")});
  // The tipo-b record has no line, so it goes. The tipo-a record stays because the forced line is
  // still present.
  EXPECT_EQ(dropRecordsWithoutLines(draft), 1);
  EXPECT_EQ(draft.overrides.keys(), QStringList{QStringLiteral("tipo-a|2025-12-20")});
  ASSERT_TRUE(removeLine(draft, added.itemIds[0]));
  // removeLine does not touch records itself, so the orphaned tipo-a record is only dropped here.
  EXPECT_EQ(dropRecordsWithoutLines(draft), 1);
  EXPECT_TRUE(draft.overrides.isEmpty());
}

// With equal values, 100 is split as 100 / 3 = 33.33 for the first two lines, and the last line
// takes 100 − 66.66 = 33.34. This way the lines sum exactly to the combo price.
TEST(AddCombo, SplitsThePriceAndTheLastLineTakesTheCents) {
  SaleDraft draft;
  const auto result = addCombo(draft, threeTicketCombo(), 1, QStringLiteral("2025-12-20"));
  ASSERT_EQ(result.kind, ComboAdditionResult::Kind::Added);
  EXPECT_EQ(result.message, QStringLiteral("Família × 1 adicionado"));
  ASSERT_EQ(draft.itens.size(), 3);
  const double expected[] = {33.33, 33.33, 33.34};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(draft.itens[i].precoTotal, expected[i]);
    EXPECT_DOUBLE_EQ(draft.itens[i].precoUnitario, expected[i]);
    EXPECT_EQ(draft.itens[i].combo->grupoId, result.grupoId);
    EXPECT_EQ(draft.itens[i].data, QStringLiteral("2025-12-20"));
  }
  const auto totals = computeTotals(draft, velatto::session::PermissionState::administrator(), {});
  // The subtotal is formatted back to exactly 100,00, so the rounded shares lose no cent.
  EXPECT_EQ(money::formatCurrency(totals.subtotal), QStringLiteral("R$ 100,00"));
  EXPECT_EQ(draft.pessoas.size(), 3);
}

// The first item's quantity of 2 makes the base 80 + 40 + 40 = 160. Add-ons and the gift ticket
// are left out of the base, and each line quantity is multiplied by the number of combos.
TEST(AddCombo, SeveralCombosMultiplyQuantitiesAndAddOnEntries) {
  auto offer = threeTicketCombo();
  offer.itens[0].quantidade = 2;  // 80 of the 160 base
  offer.modoQrcode = QrMode::Unico;
  ComboItem paid;
  paid.id = QStringLiteral("i4");
  paid.adicionalId = QStringLiteral("toalha");
  paid.addonName = QStringLiteral("Toalha");
  paid.precoUnitario = 12;
  ComboItem giftAddon;
  giftAddon.id = QStringLiteral("i5");
  giftAddon.adicionalId = QStringLiteral("picole");
  giftAddon.isBrinde = true;
  giftAddon.precoUnitario = 8;
  ComboItem giftTicket = ticketItem("i6", "t9", 30);
  giftTicket.isBrinde = true;
  // Gifts first in the offer: entries still list paid add-ons first.
  offer.itens.prepend(giftAddon);
  offer.itens.append(giftTicket);
  offer.itens.append(paid);
  offer.disponibilidadePorIngresso.insert(QStringLiteral("t2"), QStringLiteral("disp-2"));

  SaleDraft draft;
  const auto result = addCombo(draft, offer, 3, QStringLiteral("2025-12-20"));
  ASSERT_EQ(draft.itens.size(), 3);  // the gift ticket is not sold
  // 2 tickets per combo × 3 combos.
  EXPECT_EQ(draft.itens[0].quantidade, 6);
  EXPECT_DOUBLE_EQ(draft.itens[0].precoUnitario, 25);  // 40 / 160 × 100
  // The second line takes the availability mapped for its ticket type t2. The others have no
  // mapping.
  EXPECT_EQ(draft.itens[1].disponibilidadeId, QStringLiteral("disp-2"));
  EXPECT_EQ(draft.itens[0].combo->modoQrcode, QrMode::Unico);
  EXPECT_EQ(draft.itens[0].combo->quantidadeCombos, 3);
  double sum = 0;
  for (const auto &line : draft.itens) sum += line.precoTotal;
  // The three combos sell for 3 × 100 = 300, and the per-line totals add up to that once rounded
  // to cents.
  EXPECT_DOUBLE_EQ(money::roundToCents(sum), 300);
  // (2 + 1 + 1) tickets × 3 combos = 12 slots. The gift ticket adds none because it makes no line.
  EXPECT_EQ(draft.pessoas.size(), 12);

  // Add-on entries are stored under the combo's group id, not as lines.
  const auto entries = draft.adicionaisCombo.value(result.grupoId);
  ASSERT_EQ(entries.size(), 2);
  // The paid add-on keeps its name and unit price 12, with quantity 3, one per combo.
  EXPECT_EQ(entries[0], (ComboAddonEntry{"toalha", "combo-1", "i4", "Toalha", 3, 12, false}));
  // The gift add-on is listed after the paid one, named "Adicional", with price 0 and the gift
  // flag. Its unit price of 8 is not kept.
  EXPECT_EQ(entries[1], (ComboAddonEntry{"picole", "combo-1", "i5", "Adicional", 3, 0, true}));
}

// Each refusal leaves the draft untouched, both lines and add-on entries. A combo count of 0 is
// Ignored rather than Refused.
TEST(AddCombo, RefusesWithoutADayOrWithoutTickets) {
  SaleDraft draft;
  auto result = addCombo(draft, threeTicketCombo(), 1, QString());
  EXPECT_EQ(result.kind, ComboAdditionResult::Kind::Refused);
  EXPECT_EQ(result.message, kComboNeedsDay);

  ComboOffer onlyAddons = threeTicketCombo();
  for (auto &item : onlyAddons.itens) item.adicionalId = QStringLiteral("x");
  result = addCombo(draft, onlyAddons, 1, QStringLiteral("2025-12-20"));
  EXPECT_EQ(result.message, kComboWithoutTickets);
  EXPECT_TRUE(draft.itens.isEmpty());
  EXPECT_TRUE(draft.adicionaisCombo.isEmpty());
  EXPECT_EQ(addCombo(draft, threeTicketCombo(), 0, "2025-12-20").kind,
            ComboAdditionResult::Kind::Ignored);
}

// Shares are weighted by valor, not by the stored unit price. Example, "by value": 60 / 100 × 90 =
// 54 and 40 / 100 × 90 = 36 per unit, doubled for 2 combos to 108 and 72.
TEST(AddCombo, LinesShareThePriceByTheValuesItWasWorkedOutFrom) {
  struct Case {
    const char *name;
    QList<double> unitPrices;  // stored preco_unitario
    QList<double> values;      // what the price was worked out from
    double price;
    int combos;
    QList<double> unit;
    QList<double> total;
  };
  // "zero unit prices": the values 120 and 80 weigh 180 as 108 and 72. "day's values": 150 / 200 ×
  // 180 = 135 and 50 / 200 × 180 = 45.
  const Case cases[] = {
      // 60 + 40 sold at 90, twice.
      {"by value", {60, 40}, {60, 40}, 90, 2, {54, 36}, {108, 72}},
      // Stored unit prices of 0 no longer push the whole price onto the last line.
      {"zero unit prices", {0, 0}, {120, 80}, 180, 1, {108, 72}, {108, 72}},
      // Fluctuation raised the first ticket: its share follows the price of the day.
      {"day's values", {100, 100}, {150, 50}, 180, 1, {135, 45}, {135, 45}},
      // Nothing to weigh by: an equal share, the last line taking the cents.
      {"no values", {0, 0, 0}, {0, 0, 0}, 100, 1, {33.33, 33.33, 33.34}, {33.33, 33.33, 33.34}},
  };
  for (const auto &c : cases) {
    ComboOffer offer;
    offer.comboId = QStringLiteral("c");
    offer.comboNome = QStringLiteral("Combo");
    offer.precoCombo = c.price;
    for (qsizetype i = 0; i < c.unitPrices.size(); ++i) {
      auto item = ticketItem(QString::number(i), "t" + QString::number(i), c.unitPrices[i]);
      item.valor = c.values[i];
      offer.itens.append(item);
    }
    SaleDraft draft;
    ASSERT_EQ(addCombo(draft, offer, c.combos, "2025-12-20").kind, ComboAdditionResult::Kind::Added)
        << c.name;
    // The unit price is the share for one combo, and the line total is that share times the number
    // of combos.
    for (qsizetype i = 0; i < draft.itens.size(); ++i) {
      EXPECT_DOUBLE_EQ(draft.itens[i].precoUnitario, c.unit[i]) << c.name << " line " << i;
      EXPECT_DOUBLE_EQ(draft.itens[i].precoTotal, c.total[i]) << c.name << " line " << i;
    }
  }
}

// A decrease at quantity 1 returns false and changes nothing. Shrinking removes the last
// participant slots of that line, so named participants earlier in the line survive.
TEST(CartEdits, QuantityNeverGoesBelowOneAndShrinkingKeepsTheFirstParticipants) {
  SaleDraft draft;
  addLine(draft, "a", 10, 1);
  EXPECT_FALSE(adjustQuantity(draft, "a", -1));
  EXPECT_EQ(draft.itens[0].quantidade, 1);

  addLine(draft, "b", 20, 3);
  draft.pessoas[1].nome = QStringLiteral("Ana");
  draft.pessoas[2].nome = QStringLiteral("Bia");
  draft.pessoas[3].nome = QStringLiteral("Caio");
  // Line b starts at 3 × 20. After shrinking to 2 the total is recomputed as 40, and Caio's slot,
  // the line's last, is the one removed.
  ASSERT_TRUE(adjustQuantity(draft, "b", -1));
  EXPECT_EQ(draft.itens[1].quantidade, 2);
  EXPECT_DOUBLE_EQ(draft.itens[1].precoTotal, 40);
  ASSERT_EQ(draft.pessoas.size(), 3);
  EXPECT_EQ(draft.pessoas[1].nome, QStringLiteral("Ana"));
  EXPECT_EQ(draft.pessoas[2].nome, QStringLiteral("Bia"));

  // Growing appends a blank slot at the next index of the line, 2 here.
  ASSERT_TRUE(adjustQuantity(draft, "b", +1));
  EXPECT_EQ(draft.pessoas.last().index, 2);
  EXPECT_TRUE(draft.pessoas.last().nome.isEmpty());
}

// precoOriginal is captured only on the first override, so it stays 50 after 40 and then 30. The
// total follows the latest price, 30 × 2 = 60. An unknown item id returns false.
TEST(CartEdits, PriceOverrideRemembersTheCataloguePriceOnce) {
  SaleDraft draft;
  addLine(draft, "a", 50, 2);
  ASSERT_TRUE(overrideUnitPrice(draft, "a", 40));
  ASSERT_TRUE(overrideUnitPrice(draft, "a", 30));
  EXPECT_EQ(draft.itens[0].precoOriginal, 50);
  EXPECT_DOUBLE_EQ(draft.itens[0].precoTotal, 60);
  EXPECT_FALSE(overrideUnitPrice(draft, "missing", 1));
}

// removeLine refuses lines that belong to a combo, and removeCombo removes the whole group with
// its participants and add-on entries. Per-ticket add-ons and forced-sale records are left for
// their own cleanup calls.
TEST(CartEdits, RemovalsLeaveGroupAddOnsAndForcedSaleRecords) {
  SaleDraft draft;
  addLine(draft, "a", 10, 2);
  addCombo(draft, threeTicketCombo(), 1, QStringLiteral("2025-12-20"));
  const auto groupId = draft.itens[1].combo->grupoId;
  draft.adicionaisCombo.insert(groupId, {ComboAddonEntry{"x", "combo-1", "i", "X", 1, 0, true}});
  draft.adicionaisPorIngresso.insert("tipo-a|2025-12-20", {addon("y", 5)});
  draft.overrides.insert("tipo-a|2025-12-20", ForcedSaleRecord{true, false, "motivo"});

  EXPECT_FALSE(removeLine(draft, draft.itens[1].itemId));  // combo lines go with their combo
  ASSERT_TRUE(removeLine(draft, "a"));
  // The three combo lines remain, with their three participant slots.
  EXPECT_EQ(draft.itens.size(), 3);
  EXPECT_EQ(draft.pessoas.size(), 3);
  EXPECT_EQ(draft.adicionaisPorIngresso.size(), 1);
  EXPECT_EQ(draft.overrides.size(), 1);

  ASSERT_TRUE(removeCombo(draft, groupId));
  EXPECT_TRUE(draft.itens.isEmpty());
  EXPECT_TRUE(draft.pessoas.isEmpty());
  EXPECT_TRUE(draft.adicionaisCombo.isEmpty());
  // A second removal of the same group finds nothing and returns false.
  EXPECT_FALSE(removeCombo(draft, groupId));
}

// clearCart empties products, coupon and manual discount. It keeps the customer, the lodging
// dates, the auto-discount-removed flag, the forced-sale records and the charging setup.
TEST(CartEdits, ClearingEmptiesProductsAndDiscountsButKeepsTheSaleSetUp) {
  SaleDraft draft;
  draft.cliente = QJsonObject{{"id", "c1"}};
  draft.tipoProduto = ProductKind::Ingressos;
  addLine(draft, "a", 10);
  draft.adicionaisAvulsos.append(addon("z", 3));
  draft.hospedagem.checkin = QStringLiteral("2025-12-20");
  draft.desconto = ManualDiscount{5, DiscountMode::Substituir};
  draft.descontoAutoRemovido = true;
  draft.cupomAplicado = AppliedCoupon{};
  draft.overrides.insert("k", ForcedSaleRecord{});
  draft.modo = ChargingMode::Link;
  draft.validadeLinkHoras = 6;
  ASSERT_TRUE(canClearCart(draft));

  clearCart(draft);
  EXPECT_TRUE(draft.itens.isEmpty());
  EXPECT_TRUE(draft.pessoas.isEmpty());
  EXPECT_TRUE(draft.adicionaisAvulsos.isEmpty());
  EXPECT_FALSE(draft.cupomAplicado);
  EXPECT_EQ(draft.desconto, ManualDiscount{});
  EXPECT_TRUE(draft.cliente);
  EXPECT_EQ(draft.hospedagem.checkin, QStringLiteral("2025-12-20"));
  EXPECT_TRUE(draft.descontoAutoRemovido);
  EXPECT_EQ(draft.overrides.size(), 1);
  EXPECT_EQ(draft.modo, ChargingMode::Link);
  EXPECT_EQ(draft.validadeLinkHoras, 6);
  // Only the forced-sale record is left, and it does not count as something to clear.
  EXPECT_FALSE(canClearCart(draft));
}

// Only standalone add-ons are filtered, and the return value is how many were dropped. An empty
// day drops nothing. Otherwise undated add-ons always go, and dated ones go when their day
// differs.
TEST(CartEdits, StandaloneAddOnsFollowTheSelectedDay) {
  struct Case {
    const char *name;
    QString day;
    int dropped;
  };
  const Case cases[] = {
      {"no day selected keeps everything", QString(), 0},
      {"another day drops the previous day's and the undated ones", "2025-12-21", 2},
      {"the same day drops only the undated one", "2025-12-20", 1},
  };
  for (const auto &c : cases) {
    SaleDraft draft;
    addLine(draft, "a", 10);
    draft.adicionaisPorIngresso.insert("tipo-a|2025-12-20", {addon("per-ticket", 5, "2025-12-20")});
    draft.adicionaisAvulsos = {addon("x", 1, "2025-12-20"), addon("y", 1)};
    EXPECT_EQ(dropStandaloneAddonsOfOtherDays(draft, c.day), c.dropped) << c.name;
    // Per-ticket add-ons are never touched by this call.
    EXPECT_EQ(draft.adicionaisPorIngresso.size(), 1) << c.name;
  }
}

// kindSwitchConfirmation returns no prompt when the draft is empty or the choice is the current
// kind. The wording depends on whether ticket lines or lodging items would be lost.
TEST(CartEdits, SwitchingTheKindAsksOnlyWhenSomethingWouldBeLost) {
  SaleDraft tickets;
  addLine(tickets, "a", 10);
  SaleDraft stay;
  stay.tipoProduto = ProductKind::Hospedagem;
  stay.hospedagem.itens.append(LodgingItem{});
  const SaleDraft empty;

  EXPECT_FALSE(kindSwitchConfirmation(empty, KindChoice::Hospedagem));
  EXPECT_FALSE(kindSwitchConfirmation(tickets, KindChoice::Ingressos));
  const auto toLodging = kindSwitchConfirmation(tickets, KindChoice::Hospedagem);
  ASSERT_TRUE(toLodging);
  EXPECT_EQ(toLodging->title, QStringLiteral("Trocar para Hospedagem"));
  EXPECT_EQ(toLodging->description,
            QStringLiteral("Trocar de produto vai limpar o carrinho atual. Continuar?"));
  EXPECT_EQ(toLodging->confirmLabel, QStringLiteral("Trocar"));
  EXPECT_EQ(kindSwitchConfirmation(stay, KindChoice::Camping)->title,
            QStringLiteral("Trocar para Camping"));
  EXPECT_EQ(
      kindSwitchConfirmation(stay, KindChoice::Ingressos)->description,
      QStringLiteral("Trocar para Ingressos vai limpar o carrinho de hospedagem. Continuar?"));

  tickets.adicionaisAvulsos.append(addon("x", 1));
  // Switching to Camping makes the draft a lodging sale with Camping mode and drops the ticket
  // lines and participants. The standalone add-on appended just before survives the switch.
  switchKind(tickets, KindChoice::Camping);
  EXPECT_TRUE(tickets.isLodging());
  EXPECT_EQ(tickets.hospedagem.modalidade, LodgingMode::Camping);
  EXPECT_TRUE(tickets.itens.isEmpty());
  EXPECT_TRUE(tickets.pessoas.isEmpty());
  EXPECT_EQ(tickets.adicionaisAvulsos.size(), 1);

  switchKind(stay, KindChoice::Ingressos);
  EXPECT_EQ(stay.tipoProduto, ProductKind::Ingressos);
  EXPECT_TRUE(stay.hospedagem.itens.isEmpty());
}

// Updates merge field by field: unset fields are kept, extra fields are merged by key, and an
// empty string clears the optional birth date.
TEST(CartEdits, ParticipantUpdatesMergeAndKeepTheCpfAsDigits) {
  SaleDraft draft;
  addLine(draft, "a", 10, 2);
  ParticipantChanges changes;
  changes.nome = QStringLiteral("Ana Souza");
  changes.cpf = QStringLiteral("123.456.789-0912");
  changes.camposAdicionais = QMap<QString, QString>{{"rg", "12"}};
  ASSERT_TRUE(updateParticipant(draft, "a", 1, changes));
  ParticipantChanges more;
  more.camposAdicionais = QMap<QString, QString>{{"tel", "9"}};
  more.dataNascimento = QString();
  ASSERT_TRUE(updateParticipant(draft, "a", 1, more));
  const auto &person = draft.pessoas[1];
  EXPECT_EQ(person.nome, QStringLiteral("Ana Souza"));
  // Only the digits of the CPF are kept, cut to 11: the 13 digits given become 12345678909.
  EXPECT_EQ(person.cpf, QStringLiteral("12345678909"));
  EXPECT_EQ(person.camposAdicionais.size(), 2);
  EXPECT_EQ(person.dataNascimento, std::nullopt);
  // A line of quantity 2 has participant indices 0 and 1, so index 2 is refused.
  EXPECT_FALSE(updateParticipant(draft, "a", 2, changes));
}
