/*
 * Drives the whole counter against a running local backend and checks the database rows, stock,
 * webhook calls and public pages that a link or quote sale leaves behind. PaymentLinkLive builds
 * on the CheckoutLive fixture. It records the database clock at SetUp so that TearDown can delete
 * only the quotes written during the test, and it switches the tenant's payment providers back on
 * after any test that turned them off. linkCounter gives each test an administrator counter with a
 * customer already chosen. totalEndingIn steers the simulated checkout through the last two digits
 * of the total, and http reaches the public pay and quote pages through a real network transport.
 * Each test finalizes one sale and then inspects what it wrote with the inherited sql, newOrders
 * and stock helpers.
 */
#include "app/backend/http_transport.h"
#include "app/sales/common/money.h"
#include "app/sales/customer/customer_record.h"
#include "checkout_live_fixture.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

// Payment links and quotes sold by the whole counter against the local backend: the pending order
// and its link, each answer of the simulated checkout, the fully discounted link, paying through
// the public page, expiry giving the stock back, and a quote with its page.

using namespace velatto;
using namespace velatto::sales;
using namespace velatto::testing;
using namespace velatto::testing::demo;

namespace {

class PaymentLinkLive : public CheckoutLive {
 protected:
  void SetUp() override {
    CheckoutLive::SetUp();
    // The database clock is read only when the fixture has a server URL, and TearDown applies the
    // same check, so startedAt_ is used only when it was set.
    if (!server_.url.isEmpty()) startedAt_ = sql("select now()");
  }
  void TearDown() override {
    if (!server_.url.isEmpty()) {
      // Without this, a test that switches the online provider off would leave it off for every
      // test that follows it.
      sql("update tenant_payment_providers set ativo = true where tenant_id = '" + kTenant + "'");
      // The comparison with the SetUp clock removes only the quotes written since then and leaves
      // older rows in place.
      sql("delete from cotacoes where created_at > '" + startedAt_ + "'");
    }
    CheckoutLive::TearDown();
  }

  // A counter selling to João da Silva, whose record holds everything a link needs.
  std::unique_ptr<LiveCounter> linkCounter() {
    // Administrator rights keep the permission refusals for links, discounts and quotes out of the
    // way, so each test reaches the checkout itself.
    auto live = counter(session::PermissionState::administrator());
    // The customer is read as a single JSON row straight from the users table, and customerFromRow
    // turns it into the record the screen takes.
    const auto row = sql(
        "select row_to_json(u) from usuarios u where id = 'e0000000-0000-4000-8000-000000000101'");
    live->counter->screen().selectCustomer(
        customerFromRow(QJsonDocument::fromJson(row.toUtf8()).object()), false);
    return live;
  }

  // The cart's total brought to end in `cents` centavos with a manual discount.
  static void totalEndingIn(LiveCounter &live, int cents) {
    auto &screen = live.counter->screen();
    const qint64 total = money::toCentavos(screen.totals().totalDue);
    // Works out the discount, in centavos, that makes the total end in the wanted cents. For a
    // total of 12345 and cents 91: (12345 - 91) % 100 = 54, then (54 + 100) % 100 = 54, so 0,54 is
    // taken off and the total becomes 12291. Adding 100 and taking the remainder again keeps the
    // result between 0 and 99 when the first remainder is negative.
    const qint64 off = ((total - cents) % 100 + 100) % 100;
    // The discount is typed as text with a decimal comma and two zero-padded digits, so 5 centavos
    // becomes 0,05. When the total already ends in the wanted cents, no discount is entered.
    if (off > 0) screen.enterManualDiscount(QStringLiteral("0,%1").arg(off, 2, 10, QChar(u'0')));
    // An ASSERT inside a void helper returns only from the helper, so the calling test keeps
    // running after a failure here.
    ASSERT_EQ(money::toCentavos(screen.totals().totalDue) % 100, cents);
  }

  // Empty when the sale never reached the post-sale view, which is what the failure cases check
  // for.
  static std::optional<PostSaleResult> shown(LiveCounter &live) {
    return live.counter->postSale().result();
  }

  // Sends the request through the fixture's own NetworkTransport and blocks on the coroutine with
  // QCoro::waitFor, so the test gets the reply synchronously. A POST carries a form content type
  // with an empty body, which is how the public pay page is submitted in these tests.
  backend::HttpReply http(const QByteArray &method, const QString &url) {
    backend::HttpRequest request;
    request.method = method;
    request.url = QUrl(url);
    if (method == "POST") request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    return QCoro::waitFor(transport_.send(request));
  }

  // Text of the database's now() taken at SetUp, later compared against created_at in TearDown.
  QString startedAt_;
  platform::ManualClock transportClock_;
  // transport_ takes the clock by reference at construction, and members are built in declaration
  // order, so transportClock_ must stay declared before it.
  backend::NetworkTransport transport_{transportClock_};
};

}  // namespace

TEST_F(PaymentLinkLive, ALinkOrderWaitsForPaymentAndThePublicPageIssuesTheCodes) {
  auto live = linkCounter();
  fillCart(*live, day_);
  // In link mode, finalize writes a pending order and asks for a checkout link instead of taking a
  // payment.
  live->counter->screen().setChargingMode(ChargingMode::Link);
  live->finalize();

  const auto orders = newOrders();
  // Exactly one new order must exist. If it does not, the counter's error texts are printed to
  // explain why.
  ASSERT_EQ(orders.size(), 1) << errors(*live).join(" / ").toStdString();
  const QString order = orders.first();
  // The sql helper joins the columns with pipes. The row must be pending, come from the central
  // counter, be in link mode, have no payment method and no paid time, and expire about 24 hours
  // from now, within a two-minute window.
  EXPECT_EQ(sql("select status, origem, modo_cobranca, forma_pagamento is null, pago_em is null, "
                "expira_em between now() + interval '23 hours 59 minutes' and now() + interval "
                "'24 hours 1 minute' from pedidos where id = '" +
                order + "'"),
            QStringLiteral("pendente|central|link|t|t|t"));
  // The people wait for the payment for their codes; the stock is held meanwhile.
  EXPECT_EQ(sql("select count(*), count(qr_code) from pessoas_ingresso p join itens_pedido i on "
                "i.id = p.item_pedido_id where i.pedido_id = '" +
                order + "'"),
            QStringLiteral("3|0"));
  // Stock taken is summed as before minus after over every entry of the snapshot. The three people
  // held by the order account for three units.
  int taken = 0;
  const auto after = stock();
  for (auto it = stockBefore_.cbegin(); it != stockBefore_.cend(); ++it)
    taken += it.value() - after.value(it.key());
  EXPECT_EQ(taken, 3);
  // One clock: the link expires when the order does.
  const QString token = sql("select token from links_pagamento where pedido_id = '" + order +
                            "' and status = 'pendente' and expira_em = (select expira_em from "
                            "pedidos where id = '" +
                            order + "')");
  // The token must belong to a pending link whose expiry is exactly the order's expiry.
  ASSERT_FALSE(token.isEmpty());

  const auto result = shown(*live);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->modo, QStringLiteral("link"));
  EXPECT_EQ(result->formaPagamento, QStringLiteral("link_pagamento"));
  // The post-sale view shows the public pay address, built from the server URL and the token, and
  // not the provider's own address.
  EXPECT_EQ(result->checkoutUrl, server_.url + QStringLiteral("/pagar/") + token);
  EXPECT_TRUE(live->notifier.texts(platform::ToastKind::Success)
                  .contains(QStringLiteral("Link gerado com sucesso!")));
  // The outside world hears of the order once its link exists.
  LiveCounter::waitUntil([&] {
    return sql("select count(*) from devtools.function_calls where name = 'dispatch-webhook' and "
               "body->>'pedido_id' = '" +
               order + "' and body->>'evento' = 'pedido.criado'") == u"1";
  });
  // Counting every event for the order then proves that only the creation event fired, and that it
  // fired once.
  EXPECT_EQ(sql("select count(*) from devtools.function_calls where name = 'dispatch-webhook' and "
                "body->>'pedido_id' = '" +
                order + "'"),
            QStringLiteral("1"));

  // The customer pays on the public page: the order is paid and every person gets a code.
  EXPECT_EQ(http("GET", *result->checkoutUrl).status, 200);
  // The GET just before this checks that the page loads. The POST pays the order and should mark
  // both the order and the link as paid.
  EXPECT_EQ(http("POST", *result->checkoutUrl).status, 200);
  EXPECT_EQ(sql("select p.status, l.status from pedidos p join links_pagamento l on l.pedido_id = "
                "p.id where p.id = '" +
                order + "'"),
            QStringLiteral("pago|pago"));
  // Counting distinct codes checks that the three people received three different codes.
  EXPECT_EQ(sql("select count(distinct qr_code) from pessoas_ingresso p join itens_pedido i on "
                "i.id = p.item_pedido_id where i.pedido_id = '" +
                order + "'"),
            QStringLiteral("3"));
}

TEST_F(PaymentLinkLive, EveryCheckoutFailureLeavesNothingBehind) {
  struct Case {
    int cents;
    QString message;
  };
  // The final cents of each total pick one answer of the simulated checkout, and each answer must
  // surface as its own message.
  const QList<Case> cases{
      {91, QStringLiteral("Provedor de pagamento indisponível")},
      {92, QStringLiteral("Erro de comunicação com o servidor. Tente novamente.")},
      {93, QStringLiteral("Resposta inválida do servidor")},
      {94, QStringLiteral("Erro ao gerar link de pagamento")},
  };
  for (const auto &c : cases) {
    // Each case gets a fresh counter and cart, so the outcome of one case cannot leak into the
    // next.
    auto live = linkCounter();
    fillCart(*live, day_);
    live->counter->screen().setChargingMode(ChargingMode::Link);
    totalEndingIn(*live, c.cents);
    live->finalize();
    EXPECT_TRUE(errors(*live).contains(c.message))
        << c.cents << ": " << errors(*live).join(" / ").toStdString();
    // Whichever way the checkout fails, no order may be written and the stock must match the
    // fixture's snapshot.
    EXPECT_TRUE(newOrders().isEmpty()) << c.cents;
    EXPECT_EQ(stock(), stockBefore_) << c.cents;
    EXPECT_FALSE(live->counter->postSale().result().has_value()) << c.cents;
    // The draft stays for another try.
    EXPECT_EQ(live->counter->screen().draft().itens.size(), 2) << c.cents;
  }
}

TEST_F(PaymentLinkLive, AnAnswerWithoutTokenTakesItFromTheAddress) {
  auto live = linkCounter();
  fillCart(*live, day_);
  live->counter->screen().setChargingMode(ChargingMode::Link);
  // A total ending in 95 makes the checkout answer without a token, so the token has to be taken
  // from the last segment of the checkout address.
  totalEndingIn(*live, 95);
  live->finalize();
  const auto result = shown(*live);
  ASSERT_TRUE(result.has_value()) << errors(*live).join(" / ").toStdString();
  // The token stored for the order's link must be the same one that appears in the shown address.
  const QString token =
      sql("select token from links_pagamento where pedido_id = '" + result->pedidoId + "'");
  EXPECT_EQ(result->checkoutUrl, server_.url + QStringLiteral("/pagar/") + token);
}

TEST_F(PaymentLinkLive, WithoutOnlineConfigurationNothingIsWritten) {
  // TearDown switches this back on for the tests that follow.
  sql("update tenant_payment_providers set ativo = false where tenant_id = '" + kTenant + "'");
  auto live = linkCounter();
  fillCart(*live, day_);
  live->counter->screen().setChargingMode(ChargingMode::Link);
  live->finalize();
  // The configuration refusal must be the only error, and it comes with no order written and no
  // stock held.
  EXPECT_EQ(errors(*live), QStringList{"Payment Link não configurado para esta empresa"});
  EXPECT_TRUE(newOrders().isEmpty());
  EXPECT_EQ(stock(), stockBefore_);
}

TEST_F(PaymentLinkLive, ALinkWhoseDiscountsCoverEverythingIssuesTheTicketsAtOnce) {
  auto live = linkCounter();
  fillCart(*live, day_);
  auto &screen = live->counter->screen();
  screen.setChargingMode(ChargingMode::Link);
  // With DiscountMode::Substituir, a manual discount equal to the subtotal must leave at most one
  // centavo due, as the assertion below checks.
  screen.setDiscountMode(DiscountMode::Substituir);
  // The subtotal is written with two decimals and a comma, the form the discount field takes:
  // 150.5 becomes 150,50.
  screen.enterManualDiscount(QString::number(screen.totals().subtotal, 'f', 2).replace(u'.', u','));
  ASSERT_LE(screen.totals().totalDue, 0.01);
  live->finalize();
  const auto orders = newOrders();
  ASSERT_EQ(orders.size(), 1) << errors(*live).join(" / ").toStdString();
  // Instead of a pending link, the order is paid at once as a courtesy, with a zero total and no
  // link row at all.
  EXPECT_EQ(sql("select status, modo_cobranca, forma_pagamento, total, motivo_cortesia, "
                "(select count(*) from links_pagamento where pedido_id = p.id) from pedidos p "
                "where id = '" +
                orders.first() + "'"),
            QStringLiteral("pago|cortesia|cortesia|0.00|Desconto 100% (cupom/promoção)|0"));
  EXPECT_EQ(sql("select count(distinct qr_code) from pessoas_ingresso p join itens_pedido i on "
                "i.id = p.item_pedido_id where i.pedido_id = '" +
                orders.first() + "'"),
            QStringLiteral("3"));
  const auto result = shown(*live);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->modo, QStringLiteral("cortesia"));
  EXPECT_TRUE(
      live->notifier.texts(platform::ToastKind::Success)
          .contains(QStringLiteral("Pedido #%1 finalizado — R$ 0,00").arg(result->numeroPedido)));
}

TEST_F(PaymentLinkLive, AnExpiredLinkGivesItsStockBackOnce) {
  auto live = linkCounter();
  fillCart(*live, day_);
  live->counter->screen().setChargingMode(ChargingMode::Link);
  live->finalize();
  const auto result = shown(*live);
  ASSERT_TRUE(result.has_value()) << errors(*live).join(" / ").toStdString();
  // The link must be holding stock before it expires; otherwise the final comparison with the
  // snapshot would prove nothing.
  ASSERT_NE(stock(), stockBefore_);
  const QString order = result->pedidoId;
  // Both the order and its link are moved one minute into the past, so the expiry job finds them
  // due.
  sql("update pedidos set expira_em = now() - interval '1 minute' where id = '" + order + "'");
  sql("update links_pagamento set expira_em = now() - interval '1 minute' where pedido_id = '" +
      order + "'");
  sql("select devtools.expirar_links_pagamento()");
  // Running the job a second time checks that the stock is given back once and not returned again.
  sql("select devtools.expirar_links_pagamento()");
  EXPECT_EQ(sql("select p.status, l.status from pedidos p join links_pagamento l on l.pedido_id = "
                "p.id where p.id = '" +
                order + "'"),
            QStringLiteral("cancelado|expirado"));
  EXPECT_EQ(stock(), stockBefore_);
  // The public page refuses to take payment for an expired link and answers 410.
  EXPECT_EQ(http("POST", *result->checkoutUrl).status, 410);
}

TEST_F(PaymentLinkLive, AQuoteWritesNoOrderAndHasItsOwnPage) {
  auto live = linkCounter();
  fillCart(*live, day_);
  auto &screen = live->counter->screen();
  screen.setChargingMode(ChargingMode::Cotacao);
  // A validity of 72 hours, which must be stored on the quote row as validade_horas.
  screen.setQuoteValidity(72);
  double lines = 0;
  // The expected quote value is the sum of the line totals, taken before finalize runs.
  for (const auto &line : screen.draft().itens) lines += line.precoTotal;
  live->finalize();
  // A quote writes no order and holds no stock.
  EXPECT_TRUE(newOrders().isEmpty());
  EXPECT_EQ(stock(), stockBefore_);
  const auto result = shown(*live);
  ASSERT_TRUE(result.has_value()) << errors(*live).join(" / ").toStdString();
  EXPECT_EQ(result->modo, QStringLiteral("cotacao"));
  EXPECT_DOUBLE_EQ(result->valorTotal, lines);
  // The quote row carries the shown number and the ticket type, and it stores both cart lines as a
  // JSON array.
  EXPECT_EQ(sql("select numero_cotacao, tipo, jsonb_array_length(itens), validade_horas from "
                "cotacoes where id = '" +
                result->pedidoId + "'"),
            result->numeroPedido + QStringLiteral("|ingresso|2|72"));
  const QString token = sql("select token from cotacoes where id = '" + result->pedidoId + "'");
  // A quote gets its own public path, separate from the pay path.
  EXPECT_EQ(result->checkoutUrl, server_.url + QStringLiteral("/cotacao/") + token);
  EXPECT_TRUE(live->notifier.texts(platform::ToastKind::Success)
                  .contains(QStringLiteral("Cotacao gerada — 2 ingresso(s)")));
  const auto page = http("GET", *result->checkoutUrl);
  EXPECT_EQ(page.status, 200);
  // The quote page must show the quote number somewhere in its body.
  EXPECT_TRUE(page.body.contains(result->numeroPedido.toUtf8()));
}
