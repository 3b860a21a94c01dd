/*
 * Runs whole counter sales against a live local backend through the CheckoutLive fixture and
 * checks, with raw SQL, the rows they leave in pedidos, itens_pedido, pessoas_ingresso,
 * disponibilidade_ingresso and audit_logs. Each test builds a LiveCounter with some permission
 * state, fills a cart for the fixture's day, sets up payment and calls finalize. New orders are
 * found by comparing order ids with the snapshot taken in SetUp, and stock by comparing with
 * stockBefore_, so each check only sees what the test's own run changed. Price changes are undone
 * by the test itself; stock, closing times, faults and orders are undone by TearDown.
 */
#include "app/sales/common/money.h"
#include "app/sales/common/permission_keys.h"
#include "checkout_live_fixture.h"
#include "demo_accounts.h"
#include "demo_park.h"
#include "live_counter.h"
#include "sale_fixtures.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace velatto;
using namespace velatto::sales;
using namespace velatto::testing;
using namespace velatto::testing::demo;

// Administrator permissions, so no permission limit stops the sale; the cart is two full-price
// passports and one kids' day use, charged immediately.
TEST_F(CheckoutLive, ACounterSaleWritesTheOrderItsPeopleCodesStockAndAudit) {
  auto live = counter(session::PermissionState::administrator());
  fillCart(*live, day_);
  auto &screen = live->counter->screen();
  screen.setChargingMode(ChargingMode::Imediato);
  // Read only after the cart is filled and the mode is set, because the second payment is derived
  // from it.
  const double total = screen.totals().totalDue;
  // Split in two card payments.
  RegisteredPayment first;
  first.id = QStringLiteral("p1");
  first.formaPagamento = QStringLiteral("cartao_credito");
  first.valor = 100;
  first.codigoAutorizacao = QStringLiteral("AUT1");
  // Copying keeps every field set on the first payment; only id, method, value and authorization
  // code are overwritten.
  RegisteredPayment second = first;
  second.id = QStringLiteral("p2");
  second.formaPagamento = QStringLiteral("cartao_debito");
  // The second card takes whatever the first leaves, so the two payments add up to exactly the
  // total due.
  second.valor = total - 100;
  second.codigoAutorizacao = QStringLiteral("AUT2");
  screen.addPayment(first);
  screen.addPayment(second);
  live->finalize();

  const auto orders = newOrders();
  // Exactly one new order is required; when that fails, the counter's error toasts are printed to
  // show why.
  ASSERT_EQ(orders.size(), 1) << errors(*live).join(" / ").toStdString();
  const QString order = orders.first();
  // Expected row: paid, from the counter, immediate charge, the first payment's method stored as
  // the order's method, two payments counted, both authorization codes joined by " | ", and the
  // total as psql prints a numeric with two decimals.
  EXPECT_EQ(
      sql("select status, origem, modo_cobranca, forma_pagamento, qtd_pagamentos, "
          "codigo_autorizacao, total, conta_pagamento, cliente_nome from pedidos where id = '" +
          order + "'"),
      QStringLiteral("pago|balcao|imediato|cartao_credito|2|AUT1 | AUT2|%1|principal|Carlos")
          .arg(QString::number(total, 'f', 2)));
  // Three people, each with a code of their own; the stock of both days' rows taken.
  EXPECT_EQ(sql("select count(*), count(distinct qr_code) from pessoas_ingresso p join "
                "itens_pedido i on i.id = p.item_pedido_id where i.pedido_id = '" +
                order + "'"),
            "3|3");
  // Items are aggregated in name order, so the comparison holds whatever order the rows were
  // inserted in.
  EXPECT_EQ(sql("select string_agg(nome_ingresso || ':' || quantidade, ',' order by nome_ingresso) "
                "from itens_pedido where pedido_id = '" +
                order + "'"),
            "Day Use Kids - Criança:1,Passaporte Parque - Inteira:2");
  // The day's stock must fall by exactly what was sold: 2 for the passport row and 1 for the kids'
  // row.
  const auto after = stock();
  EXPECT_EQ(after.value(availability(kPassport)), stockBefore_.value(availability(kPassport)) - 2);
  EXPECT_EQ(after.value(availability(kKids)), stockBefore_.value(availability(kKids)) - 1);
  // The order number is read back because both the audit text and the success toast quote it.
  const QString numero = sql("select numero_pedido from pedidos where id = '" + order + "'");
  // The payment audit entry embeds the number, the customer and the total formatted as currency,
  // with severity info.
  EXPECT_EQ(sql("select description || '|' || severity from audit_logs where entity_id = '" +
                order + "' and action = 'payment'"),
            QStringLiteral("Venda (balcão) finalizada: Pedido #%1 · Carlos · %2|info")
                .arg(numero, money::formatCurrency(total)));
  EXPECT_TRUE(live->notifier.texts(platform::ToastKind::Success)
                  .contains(QStringLiteral("Pedido #%1 finalizado").arg(numero)));
  // Once finalize returns, the finalization must no longer report itself as running.
  EXPECT_FALSE(live->counter->finalization().running());
}

// The same cart is first refused under a low courtesy limit, then written as a courtesy once the
// limit is raised.
TEST_F(CheckoutLive, ACourtesyIsWrittenWithinTheGroupLimitAndRefusedAboveIt) {
  // Permissions with only the create, charge-now, courtesy and apply-discount keys, plus a
  // courtesy value limit.
  auto withLimit = [](double limit) {
    auto state = sale_fixtures::permissionsWith(
        {keys::kCreate, keys::kChargeNow, keys::kCourtesy, keys::kApplyDiscount});
    state.limiteCortesiaValor = limit;
    return state;
  };
  // A limit of 50: the courtesy attempt below is expected to fail with the limit quoted in the
  // error text.
  auto live = counter(withLimit(50));
  fillCart(*live, day_);
  auto &screen = live->counter->screen();
  screen.setChargingMode(ChargingMode::Imediato);
  screen.setPaymentMethod(QStringLiteral("cortesia"));
  screen.setCourtesyReason(QStringLiteral("Parceria com escola"));
  live->finalize();
  // A refused courtesy writes no order at all.
  EXPECT_TRUE(newOrders().isEmpty());
  EXPECT_TRUE(
      errors(*live).contains(QStringLiteral("Cortesia acima do limite do seu grupo (R$ 50,00).")));

  // Same counter, same draft: only the permission state changes before the second attempt.
  live->counter->setPermissions(withLimit(10000));
  live->finalize();
  const auto orders = newOrders();
  ASSERT_EQ(orders.size(), 1) << errors(*live).join(" / ").toStdString();
  // A courtesy order is stored with a total of 0.00, a discount equal to its subtotal ("t" is
  // psql's true), courtesy as both mode and method, the typed reason and no payments.
  EXPECT_EQ(sql("select total, desconto = subtotal, modo_cobranca, forma_pagamento, "
                "motivo_cortesia, qtd_pagamentos from pedidos where id = '" +
                orders.first() + "'"),
            "0.00|t|cortesia|cortesia|Parceria com escola|0");
  // bool_and holds only if every item line carries a discount equal to its own subtotal.
  EXPECT_EQ(
      sql("select bool_and(desconto_aplicado = subtotal) from itens_pedido where pedido_id = '" +
          orders.first() + "'"),
      "t");
  // The courtesy sale is audited as a warning, where the paid sale in the first test is audited as
  // info.
  EXPECT_EQ(sql("select severity from audit_logs where entity_id = '" + orders.first() +
                "' and action = 'payment'"),
            "warning");
}

// The boat ticket is added after the other lines, so its refusal comes once earlier lines have
// been handled.
TEST_F(CheckoutLive, AStockRefusalOnALaterLineUndoesEverythingAndKeepsTheDraft) {
  auto live = counter(session::PermissionState::administrator());
  fillCart(*live, day_);
  ASSERT_TRUE(live->addTickets(day_, kBoat, QStringLiteral("Adulto"), 1));
  live->payAll();
  // The draft is kept so the test can check that the failed attempt left it exactly as it was.
  const auto draftBefore = live->counter->screen().data();
  // Highest purely numeric order number of the demo tenant, or 0 when there is none; the regex
  // skips numbers that are not all digits.
  const int lastNumber = sql("select coalesce(max(numero_pedido::bigint), 0) from pedidos where "
                             "tenant_id = '" +
                             kTenant + "' and numero_pedido ~ '^[0-9]+$'")
                             .toInt();
  // Someone else takes the boat's last seats meanwhile.
  sql("update disponibilidade_ingresso set estoque_disponivel = 0 where id = '" +
      availability(kBoat) + "'");
  // The boat row now has no stock, so this finalize is expected to fail.
  live->finalize();

  EXPECT_TRUE(newOrders().isEmpty());
  // Everything except the boat row must be back to its value from before the test, i.e. the
  // passport and kids' decrements were undone.
  auto expected = stockBefore_;
  expected.insert(availability(kBoat), 0);
  EXPECT_EQ(stock(), expected);
  ASSERT_FALSE(errors(*live).isEmpty());
  // The error starts with the boat product's name, telling the operator which line was refused.
  EXPECT_TRUE(errors(*live).last().startsWith(QStringLiteral("Passeio de Barco: ")))
      << errors(*live).last().toStdString();
  // The draft is unchanged, so the operator can retry the same sale.
  EXPECT_EQ(live->counter->screen().data(), draftBefore);
  EXPECT_FALSE(live->counter->finalization().running());

  // The next sale goes on with the following number.
  sql("update disponibilidade_ingresso set estoque_disponivel = 40 where id = '" +
      availability(kBoat) + "'");
  // The boat row gets 40 seats so the retry succeeds; TearDown puts back the value from before the
  // test.
  live->finalize();
  const auto orders = newOrders();
  ASSERT_EQ(orders.size(), 1) << errors(*live).join(" / ").toStdString();
  // Strictly greater than lastNumber + 1: with a lastNumber of 41, the new order must be numbered
  // 43 or higher.
  EXPECT_GT(sql("select numero_pedido from pedidos where id = '" + orders.first() + "'").toInt(),
            lastNumber + 1);
}

// Prices are changed after payment was set up, so finalize sees a price different from the one in
// the cart.
TEST_F(CheckoutLive, AChangedPriceBlocksTheSaleWithTheRatesText) {
  auto live = counter(session::PermissionState::administrator());
  ASSERT_TRUE(live->addTickets(day_, kPassport, QStringLiteral("Inteira"), 1));
  live->payAll();
  // The full-price passport's rates change after the cart was priced (the stored lot prices
  // and the demand levels' prices alike).
  const QString change = QStringLiteral(
      "update lotes_ingresso set preco = preco %1 5 where tipo_ingresso_id = '%2' and nome = "
      "'Inteira'; update flutuacao_niveis_precos set preco = preco %1 5 where tenant_id = '%3'");
  // Both the lot prices and the demand levels' prices are raised by 5, so the new price differs
  // whichever table is used.
  sql(change.arg(QStringLiteral("+"), kPassport, kTenant));
  live->finalize();
  // Lowered straight back by 5, since TearDown restores stock and orders but not prices.
  sql(change.arg(QStringLiteral("-"), kPassport, kTenant));
  EXPECT_TRUE(newOrders().isEmpty());
  ASSERT_FALSE(errors(*live).isEmpty());
  // The refusal text names the day in ISO form.
  EXPECT_TRUE(errors(*live).last().startsWith(
      QStringLiteral("O preço do ingresso para %1 mudou (").arg(day_.toString(Qt::ISODate))))
      << errors(*live).last().toStdString();
  // A refused sale takes no stock.
  EXPECT_EQ(stock(), stockBefore_);
}

// The kids' line is closed for sale after payment, and the test drives the forced-sale dialog
// while finalize is pending.
TEST_F(CheckoutLive, ALineClosedMeanwhileIsForcedWithAReasonAndSold) {
  auto live = counter(session::PermissionState::administrator());
  ASSERT_TRUE(live->addTickets(day_, kKids, QStringLiteral("Criança"), 1));
  live->payAll();
  // The closing time is a minute in the past; TearDown sets it back to null for the whole day.
  sql("update disponibilidade_ingresso set venda_encerra_em = now() - interval '1 minute' where "
      "id = '" +
      availability(kKids) + "'");
  auto &dialog = live->counter->forcedSale();
  // Finalize is started but not awaited, so the dialog it opens can be answered from the test.
  auto running = live->counter->finalization().finalize();
  LiveCounter::waitUntil([&] { return dialog.isOpen(); });
  ASSERT_TRUE(dialog.isOpen());
  // The dialog's snapshot gives the id of the pending request that choose and confirm must name.
  const QString id = dialog.snapshot().value("id").toString();
  // The reason is looked up by its module and name rather than by a fixed id.
  const QString reason =
      sql("select id from motivos where modulo = 'pdv_override_venda' and nome "
          "= 'Grupo escolar confirmado'");
  // choose is retried until it returns a value, with 5000 passed as the wait limit.
  LiveCounter::waitUntil([&] { return dialog.choose(id, reason).has_value(); }, 5000);
  ASSERT_TRUE(dialog.confirm(id).has_value());
  // Only after the dialog is confirmed does the pending finalize complete.
  QCoro::waitFor(std::move(running));

  const auto orders = newOrders();
  ASSERT_EQ(orders.size(), 1) << errors(*live).join(" / ").toStdString();
  // The override is audited with the chosen reason's name and an override flag set to true.
  EXPECT_EQ(sql("select metadata->>'motivo' || '|' || (metadata->>'override_encerramento') from "
                "audit_logs where entity_id = '" +
                orders.first() + "' and action = 'pdv_override_venda'"),
            "Grupo escolar confirmado|true");
}

// A devtools fault is armed on the orders table; its id goes into fault_ so TearDown deletes it
// even if an assertion fails.
TEST_F(CheckoutLive, AReplyLostAfterTheOrderWasWrittenLeavesOneOrder) {
  fault_ = sql("select devtools.armar_falha('table:pedidos', 1, 'perder_resposta')");
  auto live = counter(session::PermissionState::administrator());
  fillCart(*live, day_);
  live->payAll();
  live->finalize();
  // Despite the fault, exactly one order must exist, with its two item lines.
  const auto orders = newOrders();
  ASSERT_EQ(orders.size(), 1) << errors(*live).join(" / ").toStdString();
  EXPECT_EQ(sql("select count(*) from itens_pedido where pedido_id = '" + orders.first() + "'"),
            "2");
  // The passport stock is taken once: 2 below its starting value, not 4.
  EXPECT_EQ(stock().value(availability(kPassport)),
            stockBefore_.value(availability(kPassport)) - 2);
}
