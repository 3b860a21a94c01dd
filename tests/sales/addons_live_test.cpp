/*
 * Tests the sales add-on code against a live demo backend, signed in as the demo operator. Helpers
 * insert orders and stock rows with SQL and record their ids so that TearDown deletes them. The
 * tests cover combo listings and prices for a weekday, and the ticket add-on RPC for different
 * days. They check that writing an order's add-ons reserves stock once and gives it back once.
 * They also run races for the last unit of stock or of a combo's global maximum, where exactly one
 * of two sales succeeds, and check that deleting an order returns the combo counts it took.
 */
#include "app/sales/addons/combo_catalogue.h"
#include "app/sales/addons/order_addons.h"
#include "demo_park.h"
#include "live_backend_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>

using namespace velatto;
using namespace velatto::sales;
using namespace velatto::testing;
using namespace velatto::testing::demo;

namespace {

// Ids of demo rows used as fixed keys: the horse ride add-on, and the combos the tests name
// Família Feliz and Combo Réveillon.
const QString kHorse = QStringLiteral("a1d00000-0000-4000-8000-000000000007");
const QString kFamily = QStringLiteral("c0b00000-0000-4000-8000-000000000001");
const QString kNewYear = QStringLiteral("c0b00000-0000-4000-8000-000000000006");

// The demo's combos and add-ons as the counter reaches them, with orders of its own made for
// each test (and removed after it).
class AddonsLive : public LiveBackendFixture {
 protected:
  void SetUp() override {
    // The string names this test client; if sign-in fails, the test stops here.
    connectToBackend(QStringLiteral("VelattoTest/adicionais"));
    const auto session = QCoro::waitFor(access().staffAuth().signInWithPassword(
        QStringLiteral("operador@parquedemo.com.br"), QStringLiteral("Demo@2026")));
    ASSERT_TRUE(session.has_value());
  }
  void TearDown() override {
    // Deletes only the rows these helpers recorded, and an empty list skips its query.
    if (!orders_.isEmpty()) sql("delete from pedidos where id in ('" + orders_.join("','") + "')");
    if (!rows_.isEmpty())
      sql("delete from adicional_disponibilidade where id in ('" + rows_.join("','") + "')");
  }

  SalesBackend backend() { return SalesBackend::from(access()); }
  [[nodiscard]] QDate today() const { return harness->clock.today(); }

  QString newOrder() {
    // A random suffix gives each inserted order its own number; only the first output line, the
    // returned id, is kept.
    const QString id =
        sql(QStringLiteral("insert into pedidos (tenant_id, numero_pedido) values ('%1', 'T14-' || "
                           "gen_random_uuid()) returning id")
                .arg(kTenant))
            .section('\n', 0, 0);
    orders_ << id;
    return id;
  }
  // A stock row of the horse ride far ahead, used by this test only.
  QString horseStock(int stock, int daysAhead) {
    // Upserts on (adicional_id, data): if the day already has a row, its stock is overwritten, and
    // its id is still returned and recorded for deletion.
    const QString id = sql(QStringLiteral("insert into adicional_disponibilidade (tenant_id, "
                                          "adicional_id, data, estoque_disponivel) "
                                          "values ('%1', '%2', current_date + %3, %4) "
                                          "on conflict (adicional_id, data) do update set "
                                          "estoque_disponivel = excluded.estoque_disponivel "
                                          "returning id")
                               .arg(kTenant, kHorse)
                               .arg(daysAhead)
                               .arg(stock))
                           .section('\n', 0, 0);
    rows_ << id;
    return id;
  }
  int stockOf(const QString &row) {
    return sql("select estoque_disponivel from adicional_disponibilidade where id = '" + row + "'")
        .toInt();
  }
  int soldOf(const QString &combo) {
    return sql("select quantidade_vendida from combos where id = '" + combo + "'").toInt();
  }
  // Calls the ticket add-on RPC for a type and a day, defaulting to kPassport. A failed call
  // counts as a test failure and yields an empty array.
  QJsonArray ticketAddons(const QDate &day, const QString &type = kPassport) {
    const QJsonObject params{{"p_tipo_ingresso_id", type}, {"p_data", day.toString(Qt::ISODate)}};
    const auto rows = QCoro::waitFor(
        access().sharedClient().rpc(QStringLiteral("get_adicionais_por_ingresso"), params));
    EXPECT_TRUE(rows.has_value());
    return rows.value_or(QJsonValue()).toArray();
  }

  QStringList orders_;
  QStringList rows_;
};

// A horse ride selection at 40 each on the given stock row; the subtotal is worked out here, not
// by the code under test.
AddonSelection horseRide(const QString &row, int quantity) {
  AddonSelection selection;
  selection.id = kHorse;
  selection.nome = QStringLiteral("Passeio a Cavalo");
  selection.quantidade = quantity;
  selection.preco_unitario = 40;
  selection.subtotal = 40.0 * quantity;
  selection.disponibilidade_id = row;
  return selection;
}

}  // namespace

TEST_F(AddonsLive, TheDemoCombosOfAWeekdayWithTheirPrices) {
  // A weekday past the demo's special first days: the passport at its low level (adult 110; the
  // children's lot keeps 80).
  QDate day = today().addDays(5);
  while (day.dayOfWeek() >= 6) day = day.addDays(1);
  // Combo prices depend on the day's fluctuating ticket prices, so the catalogue is built over a
  // FluctuationPrices that shares the same backend and clock.
  FluctuationPrices prices(backend(), harness->clock);
  ComboCatalogue combos({backend(), harness->clock, prices});
  combos.setContext(kTenant, day.toString(Qt::ISODate));
  // The catalogue loads asynchronously, so events are pumped until loading ends or 20 seconds
  // pass.
  QDeadlineTimer deadline(20000);
  while (combos.loading() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

  QStringList names;
  for (const auto &listing : combos.listings()) {
    // sellableNow drops listings that cannot be sold in this context, such as weekend-only and
    // sold-out combos.
    if (combos.sellableNow(listing)) names << listing.combo.nome;
  }
  // Highlighted first, then by price; the zip line's combo is for weekends and the sold-out one
  // never shows.
  EXPECT_EQ(names, (QStringList{"Família Feliz", "Kids Express", "Barco em Família",
                                "Passaporte + Almoço"}));
  const auto *family = combos.listing(kFamily);
  ASSERT_NE(family, nullptr);
  // The original price sums the combo's tickets at the day's prices, 2 adults at 110 and 2
  // children at 80, for 380, against the combo price of 342.
  EXPECT_DOUBLE_EQ(family->offer.precoOriginal, 2 * 110 + 2 * 80);
  EXPECT_DOUBLE_EQ(family->offer.precoCombo, 342);
  EXPECT_EQ(family->offer.disponibilidadePorIngresso.size(), 1);
}

TEST_F(AddonsLive, TicketAddonsOfATicketTypeByDay) {
  QDate weekday = today().addDays(5);
  while (weekday.dayOfWeek() >= 6) weekday = weekday.addDays(1);
  QDate sunday = today().addDays(5);
  while (sunday.dayOfWeek() != 7) sunday = sunday.addDays(1);

  const auto byName = [](const QJsonArray &rows) {
    QHash<QString, QJsonObject> out;
    for (const auto &row : rows)
      out.insert(row.toObject().value("nome").toString(), row.toObject());
    return out;
  };
  const auto onWeekday = byName(ticketAddons(weekday));
  // The RPC puts highlighted add-ons first.
  EXPECT_EQ(ticketAddons(weekday).first().toObject().value("nome").toString(),
            QStringLiteral("Almoço Buffet"));  // highlighted first
  // The Sunday-only add-on appears on a Sunday but not on a weekday.
  EXPECT_FALSE(onWeekday.contains("Churrasco de Domingo"));
  EXPECT_TRUE(byName(ticketAddons(sunday)).contains("Churrasco de Domingo"));
  EXPECT_FALSE(onWeekday.value("Armário").value("obrigatorio").toBool());
  // Mandatory flags depend on the ticket type: with the zip line ticket, the adventure insurance
  // is mandatory.
  EXPECT_TRUE(byName(ticketAddons(sunday, kZipLine))
                  .value("Seguro Aventura")
                  .value("obrigatorio")
                  .toBool());
  EXPECT_DOUBLE_EQ(onWeekday.value("Almoço Buffet").value("preco_especial").toDouble(), 49.9);
  // Stock not counted is null, never 0; counted stock is the day's (0 when sold out).
  EXPECT_TRUE(onWeekday.value("Protetor Solar").value("estoque_disponivel").isNull());
  EXPECT_EQ(onWeekday.value("Passeio a Cavalo").value("estoque_disponivel").toInt(), 8);
  // Two days ahead the demo has the horse ride sold out; toInt(-1) tells a real 0 apart from a
  // missing value.
  const auto soldOut = byName(ticketAddons(today().addDays(2)));
  EXPECT_EQ(soldOut.value("Passeio a Cavalo").value("estoque_disponivel").toInt(-1), 0);
}

TEST_F(AddonsLive, AnOrdersAddonStockIsTakenAndGivenBackOnce) {
  // 5 units on a row 300 days ahead.
  const QString row = horseStock(5, 300);
  const QString order = newOrder();
  ComboAddonEntry towel{QStringLiteral("a1d00000-0000-4000-8000-000000000002"),
                        kFamily,
                        QStringLiteral("c0b10000-0000-4000-8000-000000000001"),
                        QStringLiteral("Almoço Buffet"),
                        1,
                        59.9,
                        false};
  // Two horse lines on the same row, for 2 and 1 units, plus one combo add-on line.
  OrderAddonsRequest request{
      kTenant, order, {horseRide(row, 2), horseRide(row, 1)}, {towel}, false};
  const auto written = QCoro::waitFor(writeOrderAddons(backend(), request));
  ASSERT_TRUE(written.has_value()) << written.error().toStdString();
  // 3 of the 5 units are reserved, and only the two horse lines are marked as reserved.
  EXPECT_EQ(stockOf(row), 2);
  EXPECT_EQ(sql("select count(*) from pedido_adicionais where pedido_id = '" + order +
                "' and estoque_reservado_em is not null"),
            QStringLiteral("2"));
  // The combo line gets its integration code from the add-on, since the entry does not carry one.
  EXPECT_EQ(sql("select codigo_integracao from pedido_adicionais where pedido_id = '" + order +
                "' and combo_id is not null"),
            QStringLiteral("ALM-BUF"));

  QCoro::waitFor(giveBackAddonStock(backend(), order));
  EXPECT_EQ(stockOf(row), 5);
  QCoro::waitFor(giveBackAddonStock(backend(), order));  // a second rollback gives nothing more
  EXPECT_EQ(stockOf(row), 5);

  // More than is left: refused, nothing taken and no row marked.
  const QString second = newOrder();
  // 6 is more than the 5 left; the error wraps the backend's text after a prefix.
  const auto refused = QCoro::waitFor(
      writeOrderAddons(backend(), {kTenant, second, {horseRide(row, 6)}, {}, false}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().startsWith("Estoque insuficiente no adicional: Estoque insuficiente"))
      << refused.error().toStdString();
  EXPECT_EQ(stockOf(row), 5);
  EXPECT_EQ(sql("select count(*) from pedido_adicionais where pedido_id = '" + second +
                "' and estoque_reservado_em is not null"),
            QStringLiteral("0"));
}

TEST_F(AddonsLive, TwoSalesOfTheLastUnitOneSucceeds) {
  const QString row = horseStock(1, 301);
  // Both RPCs are started before either is awaited, so they are in flight together against a row
  // with 1 unit.
  const QJsonObject params{{"p_disponibilidade_id", row}, {"p_quantidade", 1}};
  auto &client = access().sharedClient();
  const backend::RpcCall take(QStringLiteral("decrementar_estoque_adicional"), params);
  auto first = client.rpc(take);
  auto second = client.rpc(take);
  const auto a = QCoro::waitFor(std::move(first));
  const auto b = QCoro::waitFor(std::move(second));
  // Exactly one succeeds, and the stock ends at 0.
  EXPECT_NE(a.has_value(), b.has_value());
  EXPECT_EQ(stockOf(row), 0);

  // The same for the last combo of a global maximum.
  sql("update combos set quantidade_vendida = quantidade_maxima - 1 where id = '" + kNewYear + "'");
  const QString orderA = newOrder();
  const QString orderB = newOrder();
  auto saleA = takeComboSales(backend(), orderA, {{"g1", kNewYear, "Combo Réveillon", 1, 0}});
  auto saleB = takeComboSales(backend(), orderB, {{"g2", kNewYear, "Combo Réveillon", 1, 0}});
  const auto resultA = QCoro::waitFor(std::move(saleA));
  const auto resultB = QCoro::waitFor(std::move(saleB));
  EXPECT_NE(resultA.has_value(), resultB.has_value());
  // The refusal comes from whichever sale lost.
  const QString refusal = resultA ? resultB.error() : resultA.error();
  EXPECT_TRUE(refusal.startsWith("Combo Réveillon: Combo esgotado")) << refusal.toStdString();
  // Deleting the order that took it gives it back; the demo keeps it sold out afterwards.
  sql("delete from pedidos where id in ('" + orderA + "','" + orderB + "')");
  // Before the race 19 were sold and the winner made 20; deleting both orders gives that one back,
  // leaving 19.
  EXPECT_EQ(soldOf(kNewYear), 19);
  // Restores the sold-out state the demo keeps for this combo.
  sql("update combos set quantidade_vendida = quantidade_maxima where id = '" + kNewYear + "'");
}

TEST_F(AddonsLive, ComboCountersKeepThePerSaleCapAndComeBackWithTheOrder) {
  const int before = soldOf(kFamily);
  const QString order = newOrder();
  // Takes 2 Família Feliz combos for one order, 684 in all at 342 each.
  ASSERT_TRUE(
      QCoro::waitFor(takeComboSales(backend(), order, {{"g1", kFamily, "Família Feliz", 2, 684}})));
  EXPECT_EQ(soldOf(kFamily), before + 2);
  // Three per sale: two more on the same order are refused, and nothing more is counted.
  const auto refused =
      QCoro::waitFor(takeComboSales(backend(), order, {{"g2", kFamily, "Família Feliz", 2, 684}}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            QStringLiteral("Família Feliz: Limite de compra excedido: até 3 combo(s) por pedido"));
  EXPECT_EQ(soldOf(kFamily), before + 2);
  // Deleting the order gives its 2 back.
  sql("delete from pedidos where id = '" + order + "'");
  EXPECT_EQ(soldOf(kFamily), before);
}
