/*
 * Runs stay sales end to end against a live backend through the CheckoutLive fixture and checks
 * each outcome by reading tables back with raw SQL. SetUp fixes a check-in twenty days ahead,
 * snapshots availability for the stay's two nights and records the server's clock. TearDown
 * deletes quotes created since then and the reservations of new orders, then writes each
 * snapshotted count back. Each test builds a counter with stayCounter, adds rooms with addRoom,
 * picks a charging mode and finalizes. It then compares orders, reservations, nights, units,
 * payments, audit rows, the post-sale result and toasts.
 */
#include "app/sales/checkout/lodging_rows.h"
#include "app/sales/common/money.h"
#include "app/sales/payments/payment_methods.h"
#include "checkout_live_fixture.h"

#include <gtest/gtest.h>

// Stays sold by the whole counter against the local backend: at the counter with split payments,
// by link (paid, expired), as a quote; a shortage on the second room undone; two counters selling
// the last unit at once.

using namespace velatto;
using namespace velatto::sales;
using namespace velatto::testing;
using namespace velatto::testing::demo;

namespace {

const QString &kStandard = kStandardSuite;
const QString &kFlexible = kFlexibleRate;

// Wraps CheckoutLive with an availability snapshot and restore, plus SQL helpers that all look at
// the same window of nights: from checkin_ up to, but not including, checkin_ plus two days.
class LodgingCheckoutLive : public CheckoutLive {
 protected:
  void SetUp() override {
    CheckoutLive::SetUp();
    // With no backend URL nothing is snapshotted, and TearDown checks the same condition before
    // touching the database.
    if (server_.url.isEmpty()) return;
    // Nights far from the demo's special days (little availability, stop-sell).
    checkin_ = QDate::currentDate().addDays(20);
    // This must follow the checkin_ assignment, because units() queries the nights from checkin_;
    // the snapshot is what TearDown writes back.
    unitsBefore_ = units();
    // The timestamp comes from the database's own clock, so the cleanup compares created_at
    // against server time rather than the test machine's.
    startedAt_ = sql("select now()");
  }
  void TearDown() override {
    if (!server_.url.isEmpty()) {
      // Quotes write no order, so they are found by creation time rather than through newOrders().
      sql("delete from cotacoes where created_at > '" + startedAt_ + "'");
      const QStringList orders = newOrders();
      // This is skipped when no order was created, since joining an empty list would yield the
      // filter in ('').
      if (!orders.isEmpty()) {
        sql("delete from reservas where pedido_id in ('" + orders.join("','") + "')");
      }
      // Every snapshotted row goes back to its count, which also undoes the direct updates some
      // tests make to force a shortage or a last unit.
      for (auto it = unitsBefore_.cbegin(); it != unitsBefore_.cend(); ++it) {
        sql(QStringLiteral("update disponibilidade_acomodacao set unidades_disponiveis = %1 "
                           "where id = '%2'")
                .arg(it.value())
                .arg(it.key()));
      }
    }
    CheckoutLive::TearDown();
  }

  // Units left of the stay's nights, by availability row.
  QMap<QString, int> units() {
    QMap<QString, int> rows;
    const auto out =
        sql(QStringLiteral("select id, unidades_disponiveis from "
                           "disponibilidade_acomodacao where data >= '%1' and data "
                           "< '%2'")
                .arg(checkin_.toString(Qt::ISODate), checkin_.addDays(2).toString(Qt::ISODate)));
    // Each output line has the form id|units: the key is the text before the first bar and the
    // value is everything after it, so r9|3 becomes r9 → 3.
    for (const auto &line : out.split(u'\n', Qt::SkipEmptyParts))
      rows.insert(line.section(u'|', 0, 0), line.section(u'|', 1).toInt());
    return rows;
  }
  // Sums one room type's units over both nights, or 0 when no rows match; one room sold on this
  // stay lowers it by 2, one per night.
  int unitsOf(const QString &type) {
    return sql(QStringLiteral("select coalesce(sum(unidades_disponiveis), 0) from "
                              "disponibilidade_acomodacao where acomodacao_id = '%1' and data "
                              ">= '%2' and data < '%3'")
                   .arg(type, checkin_.toString(Qt::ISODate),
                        checkin_.addDays(2).toString(Qt::ISODate)))
        .toInt();
  }

  // A counter selling a stay of two nights to João da Silva.
  std::unique_ptr<LiveCounter> stayCounter() {
    // Uses administrator permissions, then startStay with the shared check-in, so every counter
    // sells the nights that units() and unitsOf() watch.
    auto live = counter(session::PermissionState::administrator());
    live->startStay(checkin_);
    return live;
  }
  // Every room goes in with the flexible rate; the counter's bool is passed on so tests can assert
  // that the room was accepted.
  static bool addRoom(LiveCounter &live, const QString &type, const QString &id) {
    return live.addRoom(type, kFlexible, id);
  }

  // Returns status:type pairs for the order's reservations, comma-joined in acomodacao_id order,
  // so a two-room order compares as one fixed string.
  QString reservations(const QString &order) {
    return sql(
        "select string_agg(status || ':' || acomodacao_id, ',' order by acomodacao_id) "
        "from reservas where pedido_id = '" +
        order + "'");
  }

  // First night of the stay; SetUp sets it and every SQL helper reads it.
  QDate checkin_;
  QMap<QString, int> unitsBefore_;
  QString startedAt_;
};

}  // namespace

TEST_F(LodgingCheckoutLive, ACounterStayWritesReservationsNightsUnitsAndPayments) {
  auto live = stayCounter();
  ASSERT_TRUE(addRoom(*live, kStandard, "hosp-1"));
  ASSERT_TRUE(addRoom(*live, kChalet, "hosp-2"));
  auto &screen = live->counter->screen();
  screen.setChargingMode(ChargingMode::Imediato);
  const double total = screen.totals().totalDue;
  // The card pays 100, so the total must exceed that for the cash part to be positive.
  ASSERT_GT(total, 100);
  RegisteredPayment card;
  card.id = "p1";
  card.formaPagamento = "cartao_credito";
  card.valor = 100;
  card.codigoAutorizacao = "AUT9";
  RegisteredPayment cash;
  cash.id = "p2";
  cash.formaPagamento = "dinheiro";
  // Rounded to cents so the two payments add up to the cents-rounded total checked against
  // pagamentos below.
  cash.valor = money::roundToCents(total - 100);
  screen.addPayment(card);
  screen.addPayment(cash);
  const int standardBefore = unitsOf(kStandard);
  live->finalize();

  const auto orders = newOrders();
  ASSERT_EQ(orders.size(), 1) << errors(*live).join(" / ").toStdString();
  const QString order = orders.first();
  // The order carries the first payment's method and the number of payments.
  EXPECT_EQ(sql("select status, modo_cobranca, forma_pagamento, qtd_pagamentos from pedidos "
                "where id = '" +
                order + "'"),
            QStringLiteral("pago|imediato|cartao_credito|2"));
  EXPECT_EQ(reservations(order), "confirmada:" + kStandard + ",confirmada:" + kChalet);
  // Two rooms times two nights give four night rows.
  EXPECT_EQ(sql("select count(*) from reserva_diarias d join reservas r on r.id = d.reserva_id "
                "where r.pedido_id = '" +
                order + "'"),
            QStringLiteral("4"));
  EXPECT_EQ(unitsOf(kStandard), standardBefore - 2);  // one unit on each of two nights
  // The sum comes back with two decimals, hence the 'f', 2 formatting of the rounded total.
  EXPECT_EQ(sql("select count(*), sum(valor) from pagamentos where pedido_id = '" + order + "'"),
            QStringLiteral("2|%1").arg(QString::number(money::roundToCents(total), 'f', 2)));
  EXPECT_EQ(sql("select count(*) from audit_logs where entity_id = '" + order +
                "' and module = 'hospedagem'"),
            QStringLiteral("1"));
  // After the writes, the post-sale view holds a result flagged as lodging, and the success toast
  // names its order number.
  const auto result = live->counter->postSale().result();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->lodging);
  EXPECT_TRUE(live->notifier.texts(platform::ToastKind::Success)
                  .contains(QStringLiteral("Pedido #%1 finalizado").arg(result->numeroPedido)));
}

TEST_F(LodgingCheckoutLive, AShortageOnTheSecondRoomGivesTheFirstOnesUnitsBack) {
  auto live = stayCounter();
  ASSERT_TRUE(addRoom(*live, kStandard, "hosp-1"));
  // Both rooms are accepted while availability still exists; the shortage is forced only
  // afterwards, on the chalet's second night.
  ASSERT_TRUE(addRoom(*live, kChalet, "hosp-2"));
  // The chalet sells out while the operator works.
  sql(QStringLiteral("update disponibilidade_acomodacao set unidades_disponiveis = 0 where "
                     "acomodacao_id = '%1' and data = '%2'")
          .arg(kChalet, checkin_.addDays(1).toString(Qt::ISODate)));
  // The snapshot is taken after the forced zero, so equality below means any units taken for the
  // first room during finalize were returned.
  const auto unitsAtStart = units();
  auto &screen = live->counter->screen();
  screen.setChargingMode(ChargingMode::Imediato);
  screen.setPaymentMethod(kCourtesy);
  screen.setCourtesyReason(QStringLiteral("Parceria"));
  live->finalize();
  EXPECT_TRUE(
      errors(*live).contains(QStringLiteral("Sem disponibilidade para \"Chalé Família\" "
                                            "no período.")))
      << errors(*live).join(" / ").toStdString();
  EXPECT_TRUE(newOrders().isEmpty());
  EXPECT_EQ(units(), unitsAtStart);
  EXPECT_EQ(screen.draft().hospedagem.itens.size(), 2);
}

TEST_F(LodgingCheckoutLive, ALinkStayHoldsItsUnitsUntilPaidAndALinkThatExpiresReleasesThem) {
  // Runs once paying the link and once letting it expire, each time with a fresh counter; the paid
  // iteration's order keeps its units until TearDown.
  for (const bool pay : {true, false}) {
    auto live = stayCounter();
    ASSERT_TRUE(addRoom(*live, kStandard, "hosp-1"));
    live->counter->screen().setChargingMode(ChargingMode::Link);
    const int before = unitsOf(kStandard);
    live->finalize();
    const auto result = live->counter->postSale().result();
    ASSERT_TRUE(result.has_value()) << errors(*live).join(" / ").toStdString();
    const QString order = result->pedidoId;
    EXPECT_EQ(sql("select status, modo_cobranca from pedidos where id = '" + order + "'"),
              QStringLiteral("pendente|link"));
    EXPECT_EQ(reservations(order), "pendente:" + kStandard);
    // A pending link order already holds one unit per night, and confirming it later takes no
    // more.
    EXPECT_EQ(unitsOf(kStandard), before - 2);
    ASSERT_TRUE(result->checkoutUrl.has_value());
    if (pay) {
      backend::HttpRequest request;
      request.method = "POST";
      // A POST to the returned checkout URL pays the link; it goes through a network transport
      // driven by a manual clock.
      request.url = QUrl(*result->checkoutUrl);
      platform::ManualClock clock;
      backend::NetworkTransport network(clock);
      EXPECT_EQ(QCoro::waitFor(network.send(request)).status, 200);
      EXPECT_EQ(reservations(order), "confirmada:" + kStandard);
      EXPECT_EQ(unitsOf(kStandard), before - 2);
    } else {
      // Both the order and its link are backdated a minute past expiry so the expiry function
      // picks them up.
      sql("update pedidos set expira_em = now() - interval '1 minute' where id = '" + order + "'");
      sql("update links_pagamento set expira_em = now() - interval '1 minute' where pedido_id = '" +
          order + "'");
      sql("select devtools.expirar_links_pagamento()");
      // Running the expiry a second time and still finding exactly the earlier units shows that a
      // repeat pass releases nothing more.
      sql("select devtools.expirar_links_pagamento()");
      EXPECT_EQ(unitsOf(kStandard), before);
      EXPECT_EQ(reservations(order), "cancelada:" + kStandard);
    }
  }
}

TEST_F(LodgingCheckoutLive, AQuoteWritesNoOrderAndStartsAtTheCheapestRoom) {
  auto live = stayCounter();
  ASSERT_TRUE(addRoom(*live, kStandard, "hosp-1"));
  ASSERT_TRUE(addRoom(*live, kChalet, "hosp-2"));
  auto &screen = live->counter->screen();
  // The lowest with-tax value among the rooms is what the quote's total is expected to equal.
  double cheapest = screen.draft().hospedagem.itens.first().valorReservaComImposto;
  for (const auto &item : screen.draft().hospedagem.itens)
    cheapest = std::min(cheapest, item.valorReservaComImposto);
  screen.setChargingMode(ChargingMode::Cotacao);
  const auto before = units();
  live->finalize();
  EXPECT_TRUE(newOrders().isEmpty());
  EXPECT_EQ(units(), before);
  const auto result = live->counter->postSale().result();
  ASSERT_TRUE(result.has_value()) << errors(*live).join(" / ").toStdString();
  EXPECT_DOUBLE_EQ(result->valorTotal, cheapest);
  // The quote's id comes back in pedidoId and names a cotacoes row of type hospedagem that holds
  // both rooms.
  EXPECT_EQ(sql("select tipo, jsonb_array_length(itens) from cotacoes where id = '" +
                result->pedidoId + "'"),
            QStringLiteral("hospedagem|2"));
  EXPECT_TRUE(live->notifier.texts(platform::ToastKind::Success)
                  .contains(QStringLiteral("Cotacao gerada — 2 acomodacao(oes)")));
}

TEST_F(LodgingCheckoutLive, TwoCountersSellingTheLastUnitAtOnceSellItOnce) {
  // One chalet unit on each night, so only one of the two sales can fit.
  sql(QStringLiteral("update disponibilidade_acomodacao set unidades_disponiveis = 1 where "
                     "acomodacao_id = '%1' and data >= '%2' and data < '%3'")
          .arg(kChalet, checkin_.toString(Qt::ISODate), checkin_.addDays(2).toString(Qt::ISODate)));
  auto first = stayCounter();
  auto second = stayCounter();
  for (auto *live : {first.get(), second.get()}) {
    ASSERT_TRUE(addRoom(*live, kChalet, "hosp-1"));
    auto &screen = live->counter->screen();
    screen.setChargingMode(ChargingMode::Imediato);
    screen.setPaymentMethod(kCourtesy);
    screen.setCourtesyReason(QStringLiteral("Parceria"));
  }
  // Both finalizations are started before either is awaited, so the two requests compete for the
  // same unit.
  auto one = first->counter->finalization().finalize();
  auto other = second->counter->finalization().finalize();
  LiveCounter::waitUntil([&] { return one.isReady() && other.isReady(); });
  const auto orders = newOrders();
  EXPECT_EQ(orders.size(), 1);
  // One unit on each of the two nights, minus the single sale's two, leaves 0.
  EXPECT_EQ(unitsOf(kChalet), 0);
  const QStringList refusals = errors(*first) + errors(*second);
  EXPECT_TRUE(
      refusals.contains(QStringLiteral("Sem disponibilidade para \"Chalé Família\" no "
                                       "período.")))
      << refusals.join(" / ").toStdString();
}

TEST_F(LodgingCheckoutLive, PaymentsTakenButNotRecordedKeepTheOrderUntilTheyAre) {
  auto live = stayCounter();
  ASSERT_TRUE(addRoom(*live, kStandard, "hosp-1"));
  live->payAll();
  // Armed after payAll, so finalize reaches the payment rows with the money already taken and then
  // fails to write them.
  fault_ = sql("select devtools.armar_falha('table:pagamentos', 1, 'falhar')");
  live->finalize();
  // The money was taken: the order and its stay stand, nothing is undone, the operator is told.
  const auto orders = newOrders();
  ASSERT_EQ(orders.size(), 1) << errors(*live).join(" / ").toStdString();
  const QString order = orders.first();
  EXPECT_EQ(reservations(order), "confirmada:" + kStandard);
  EXPECT_EQ(sql("select count(*) from pagamentos where pedido_id = '" + order + "'"), "0");
  const QStringList shown = errors(*live);
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_TRUE(shown.last().contains(QStringLiteral("não puderam ser registrados")))
      << shown.last().toStdString();
  // No post-sale result yet, so the screen is not replaced while payments are unrecorded.
  EXPECT_FALSE(live->counter->postSale().result().has_value());
  // Before the next sale the payments are recorded, once, and the finished sale replaces the
  // screen (so it cannot be sold a second time).
  EXPECT_TRUE(QCoro::waitFor(live->counter->finalization().recover()));
  EXPECT_EQ(sql("select count(*) from pagamentos where pedido_id = '" + order + "'"), "1");
  const auto result = live->counter->postSale().result();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->pedidoId, order);
  EXPECT_EQ(sql("select count(*) from audit_logs where entity_id = '" + order +
                "' and module = 'hospedagem' and action = 'payment'"),
            "1");
  live->finalize();  // a press of the button behind the view sells nothing
  EXPECT_EQ(newOrders().size(), 1);
  EXPECT_TRUE(QCoro::waitFor(live->counter->finalization().recover()));
  // A second recover() adds no payment row, so the count stays at one.
  EXPECT_EQ(sql("select count(*) from pagamentos where pedido_id = '" + order + "'"), "1");
}
