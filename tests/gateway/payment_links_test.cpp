// Payment links and quotes against the fixture backend: the tenant's online configuration, the
// link record of a pending order, the simulated checkout (its outcomes by amount, its refusals,
// resent requests), cancelling, paying through the public page, expiry giving stock back, and
// ticket quotes with their page.

#include "gateway_http.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

namespace velatto::testing {
namespace {

const QString kDemo = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kSuspended = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString kOperatorUser = QStringLiteral("a0000000-0000-4000-8000-000000000001");
const QString kOperatorProfile = QStringLiteral("b0000000-0000-4000-8000-000000000001");
const QRegularExpression kCode(QStringLiteral("^[A-HJKMNP-Z2-9]{12}$"));

QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString quoted(const QString &text) {
  return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
         QLatin1Char('\'');
}

QByteArray compact(const QJsonObject &object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

struct Order {
  QString id;
  QString numero;
  QString availability;  // the stock it took (2 units), when asked for
};

class PaymentLinksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto backend = TestBackend::fromEnvironment();
    ASSERT_TRUE(backend.has_value()) << backend.error().toStdString();
    http_ = new GatewayHttp(*backend);
    operator_ = http_->signIn(QStringLiteral("operador@parquedemo.com.br"));
    master_ = http_->signIn(QStringLiteral("master@velatto.com.br"));
    ASSERT_FALSE(operator_.isEmpty() || master_.isEmpty());
  }

  static void TearDownTestSuite() {
    delete http_;
    http_ = nullptr;
  }

  static QString sql(const QString &statement) {
    auto result = http_->backend().sql(statement);
    EXPECT_TRUE(result.has_value()) << result.error().toStdString();
    return result.value_or(QString());
  }

  // A pending link order of the demo tenant with `people` participants without codes; with
  // `stock`, it took 2 units of a day of its own (recorded against the order).
  static Order pendingOrder(const QString &total, int people = 2, bool stock = false,
                            const QString &customer = QStringLiteral("Ana Souza")) {
    Order order;
    const QStringList row =
        sql(QStringLiteral(
                "insert into pedidos (tenant_id, numero_pedido, status, modo_cobranca, total, "
                "subtotal, cliente_nome, expira_em) values ('%1', 'L' || "
                "(extract(epoch from clock_timestamp()) * 1000000)::bigint, 'pendente', 'link', "
                "%2, %2, %3, now() + interval '1 day') returning id, numero_pedido")
                .arg(kDemo, total, quoted(customer)))
            .split(QLatin1Char('|'));
    order.id = row.value(0);
    order.numero = row.value(1);
    sql(QStringLiteral("with i as (insert into itens_pedido (tenant_id, pedido_id, nome_ingresso, "
                       "tipo_ingresso, data_uso, quantidade, preco_unitario, subtotal) values "
                       "('%1', '%2', 'Passaporte - Lote 1', 'dayuse', '2031-03-09', %3, %4, %4) "
                       "returning id) insert into pessoas_ingresso (tenant_id, item_pedido_id, "
                       "nome) select '%1', i.id, 'Pessoa ' || k from i, generate_series(1, %3) k")
            .arg(kDemo, order.id)
            .arg(std::max(people, 1))
            .arg(total));
    if (stock) {
      order.availability =
          sql(QStringLiteral(
                  "with t as (insert into tipos_ingresso (tenant_id, nome) values ('%1', "
                  "'Teste link') returning id) insert into disponibilidade_ingresso (tenant_id, "
                  "tipo_ingresso_id, data, estoque_total, estoque_disponivel) select '%1', t.id, "
                  "current_date + 30, 10, 10 from t returning id")
                  .arg(kDemo));
      const HttpResult taken = http_->rpc("decrementar_estoque",
                                          {{"p_disponibilidade_id", order.availability},
                                           {"p_quantidade", 2},
                                           {"p_lote_id", QJsonValue()},
                                           {"p_forcar_encerramento", false},
                                           {"p_forcar_estoque", false},
                                           {"p_pedido_id", order.id}},
                                          operator_);
      EXPECT_EQ(taken.status, 204) << taken.body.constData();
    }
    return order;
  }

  static QJsonObject linkCall(const QString &order, double total, const QString &tenant = kDemo) {
    return {{"p_pedido_id", order},           {"p_operador_id", kOperatorUser},
            {"p_operador_nome", "Olívia"},    {"p_cliente_nome", "Ana Souza"},
            {"p_cliente_email", "ana@x.com"}, {"p_cliente_whatsapp", ""},
            {"p_valor_total", total},         {"p_validade_horas", 24},
            {"p_tenant_id", tenant}};
  }

  static QString newLink(const Order &order, double total) {
    const HttpResult made =
        http_->rpc("criar_link_pagamento", linkCall(order.id, total), operator_);
    EXPECT_EQ(made.status, 200) << made.body.constData();
    return made.json().array().at(0).toObject().value("link_id").toString();
  }

  static QJsonObject checkoutBody(const Order &order, const QString &link, qint64 cents,
                                  const QString &tenant = kDemo) {
    return {{"pedido_id", order.id},
            {"numero_pedido", order.numero},
            {"link_id", link},
            {"tenant_id", tenant},
            {"cliente", QJsonObject{{"nome", "Ana Souza"}, {"cpf", "52998224725"}}},
            {"items", QJsonArray{QJsonObject{{"name", "Passaporte"}, {"amount", cents}}}},
            {"valor_total", cents},
            {"validade_horas", 24},
            {"metodos_pagamento", QJsonArray{"credit_card", "debit_card", "pix"}},
            {"max_parcelas", 12}};
  }

  static HttpResult function(const QByteArray &name, const QJsonObject &body,
                             const QByteArray &token = operator_) {
    return http_->send("POST", "/functions/v1/" + name, token, compact(body),
                       {{"X-Auth-Token", token}});
  }

  static HttpResult checkout(const Order &order, const QString &link, qint64 cents) {
    return function("create-payment-link", checkoutBody(order, link, cents));
  }

  // The link's token, status and checkout address (psql's "a|b|c").
  static QString linkRow(const QString &link) {
    return sql(QStringLiteral("select coalesce(token, ''), status, coalesce(provedor, ''), "
                              "coalesce(checkout_url, '') from links_pagamento where id = '%1'")
                   .arg(link));
  }

  static QString tokenOf(const QString &link) {
    return sql(QStringLiteral("select token from links_pagamento where id = '%1'").arg(link));
  }

  static HttpResult page(const QByteArray &method, const QString &path) {
    return http_->send(method, path.toUtf8());
  }

  static int unitsOf(const QString &availability) {
    return sql(QStringLiteral("select estoque_disponivel from disponibilidade_ingresso where id = "
                              "'%1'")
                   .arg(availability))
        .toInt();
  }

  static inline GatewayHttp *http_ = nullptr;
  static inline QByteArray operator_;
  static inline QByteArray master_;
};

TEST_F(PaymentLinksTest, OnlineConfigurationIsTheTenantsOwn) {
  const struct {
    const char *who;
    QByteArray token;
    QString tenant;
    int status;
    QString providers;  // "tipo:provedor" in order
    int publicRows;
  } cases[] = {
      {"staff of the demo park", operator_, kDemo, 200, "online:pagarme,terminal:supertef", 1},
      {"master for the park without one", master_, kSuspended, 200, "", 0},
      {"staff naming another park", operator_, kSuspended, 403, "", 0},
      {"anonymous", {}, kDemo, 401, "", 0},
  };
  for (const auto &c : cases) {
    const HttpResult list =
        http_->rpc("list_tenant_payment_providers", {{"p_tenant_id", c.tenant}}, c.token);
    EXPECT_EQ(list.status, c.status) << c.who << " " << list.body.constData();
    const HttpResult config = http_->rpc(
        "get_payment_public_config",
        {{"p_tenant_id", c.tenant}, {"p_provedor", "pagarme"}, {"p_tipo", "online"}}, c.token);
    EXPECT_EQ(config.status, c.status) << c.who;
    if (c.status != 200) continue;
    QStringList providers;
    for (const QJsonValue &row : list.json().array()) {
      EXPECT_TRUE(row.toObject().value("ativo").toBool()) << c.who;
      providers << row.toObject().value("tipo").toString() + QLatin1Char(':') +
                       row.toObject().value("provedor").toString();
    }
    EXPECT_EQ(providers.join(QLatin1Char(',')), c.providers) << c.who;
    EXPECT_EQ(config.json().array().size(), c.publicRows) << c.who;
  }
  // A configuration of another kind or provider is not the online one.
  EXPECT_EQ(http_
                ->rpc("get_payment_public_config",
                      {{"p_tenant_id", kDemo}, {"p_provedor", "supertef"}, {"p_tipo", "online"}},
                      operator_)
                .json()
                .array()
                .size(),
            0);
}

TEST_F(PaymentLinksTest, TheLinkRecordMustMatchItsPendingOrder) {
  const Order order = pendingOrder(QStringLiteral("150.00"));
  const Order paid = pendingOrder(QStringLiteral("80.00"));
  sql(QStringLiteral("update pedidos set status = 'pago' where id = '%1'").arg(paid.id));
  const Order counter = pendingOrder(QStringLiteral("80.00"));
  sql(QStringLiteral("update pedidos set modo_cobranca = 'imediato' where id = '%1'")
          .arg(counter.id));
  const Order late = pendingOrder(QStringLiteral("80.00"));
  sql(QStringLiteral("update pedidos set expira_em = now() - interval '1 minute' where id = '%1'")
          .arg(late.id));
  const struct {
    const char *name;
    QJsonObject call;
    int status;
    const char *refusal;
  } cases[] = {
      {"a cent short", linkCall(order.id, 149.99), 400, "diferente do total"},
      {"a cent over", linkCall(order.id, 150.01), 400, "diferente do total"},
      {"a paid order", linkCall(paid.id, 80), 400, "não está aguardando"},
      {"a counter order", linkCall(counter.id, 80), 400, "não está aguardando"},
      {"an expired order", linkCall(late.id, 80), 400, "já expirou"},
      {"an unknown order", linkCall(newId(), 80), 400, "Pedido não encontrado"},
      {"the order under another tenant", linkCall(order.id, 150, kSuspended), 403, nullptr},
  };
  for (const auto &c : cases) {
    const HttpResult result = http_->rpc("criar_link_pagamento", c.call, operator_);
    EXPECT_EQ(result.status, c.status) << c.name << " " << result.body.constData();
    if (c.refusal) {
      EXPECT_TRUE(
          result.json().object().value("message").toString().contains(QString::fromUtf8(c.refusal)))
          << c.name << " " << result.body.constData();
    }
  }
  EXPECT_EQ(sql(QStringLiteral("select count(*) from links_pagamento where pedido_id in ('%1', "
                               "'%2', '%3', '%4')")
                    .arg(order.id, paid.id, counter.id, late.id)),
            QStringLiteral("0"));

  // Made once with the order's expiry; a resent call answers the same link.
  const QString link = newLink(order, 150.004);
  EXPECT_FALSE(link.isEmpty());
  EXPECT_EQ(newLink(order, 150), link);
  EXPECT_EQ(sql(QStringLiteral("select l.status || '|' || (l.expira_em = p.expira_em) || '|' || "
                               "l.valor_total || '|' || coalesce(l.token, 'sem token') from "
                               "links_pagamento l join pedidos p on p.id = l.pedido_id where "
                               "l.id = '%1'")
                    .arg(link)),
            QStringLiteral("pendente|true|150.00|sem token"));
}

TEST_F(PaymentLinksTest, TheCheckoutOutcomeFollowsTheAmountsLastTwoDigits) {
  const struct {
    const char *total;
    int status;
    const char *contentType;
    bool success;
    const char *errorCode;
    bool token;
    bool url;
    bool made;  // the link got its checkout
  } cases[] = {
      {"100.91", 200, "application/json", false, "PROVIDER_UNAVAILABLE", false, false, false},
      {"100.92", 502, "text/html", false, nullptr, false, false, false},
      {"100.93", 200, "text/plain", false, nullptr, false, false, false},
      {"100.94", 200, "application/json", true, nullptr, false, false, false},
      {"100.95", 200, "application/json", true, nullptr, false, true, true},
      {"100.00", 200, "application/json", true, nullptr, true, true, true},
      {"12.34", 200, "application/json", true, nullptr, true, true, true},
  };
  for (const auto &c : cases) {
    const Order order = pendingOrder(QString::fromLatin1(c.total));
    const double total = QString::fromLatin1(c.total).toDouble();
    const QString link = newLink(order, total);
    const qint64 cents = qRound64(total * 100);
    const HttpResult first = checkout(order, link, cents);
    EXPECT_EQ(first.status, c.status) << c.total << " " << first.body.constData();
    EXPECT_TRUE(first.header("Content-Type").startsWith(c.contentType))
        << c.total << " " << first.header("Content-Type").constData();
    const QJsonObject answer = first.json().object();
    if (QByteArray(c.contentType) != "application/json") {
      EXPECT_TRUE(first.json().isNull()) << c.total << " answered JSON";
    } else {
      EXPECT_EQ(answer.value("success").toBool(), c.success) << c.total;
      EXPECT_EQ(answer.value("error_code").toString(), QString::fromLatin1(c.errorCode)) << c.total;
      EXPECT_EQ(answer.contains("token"), c.token) << c.total;
      EXPECT_EQ(answer.contains("checkout_url"), c.url) << c.total;
    }
    if (!c.made) {
      EXPECT_EQ(linkRow(link), QStringLiteral("|pendente||")) << c.total;
      continue;
    }
    // The checkout address ends in the stored token (the program takes it from there when the
    // answer has none); the expiry is the order's.
    const QString token = tokenOf(link);
    EXPECT_EQ(linkRow(link), token + QStringLiteral("|pendente|pagarme|") + http_->backend().url +
                                 QStringLiteral("/pagamento/") + token)
        << c.total;
    EXPECT_EQ(answer.value("checkout_url").toString(),
              http_->backend().url + QStringLiteral("/pagamento/") + token)
        << c.total;
    if (c.token) {
      EXPECT_EQ(answer.value("token").toString(), token) << c.total;
    }
    EXPECT_TRUE(answer.value("order_id").toString().startsWith("or_")) << c.total;
    EXPECT_TRUE(answer.value("checkout_id").toString().startsWith("chk_")) << c.total;
    EXPECT_EQ(answer.value("expires_at").toString(),
              sql(QStringLiteral("select to_char(expira_em at time zone 'UTC', "
                                 "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') from pedidos where id = "
                                 "'%1'")
                      .arg(order.id)))
        << c.total;

    // Resent: the same checkout, never a second one.
    const QJsonObject again = checkout(order, link, cents).json().object();
    for (const char *key : {"token", "checkout_url", "order_id", "checkout_id", "expires_at"})
      EXPECT_EQ(again.value(key), answer.value(key)) << c.total << " " << key;
    EXPECT_EQ(tokenOf(link), token) << c.total;
  }
}

TEST_F(PaymentLinksTest, TheCheckoutRefusesWhatDoesNotBelongTogether) {
  const Order order = pendingOrder(QStringLiteral("150.00"));
  const QString link = newLink(order, 150);
  const Order other = pendingOrder(QStringLiteral("150.00"));
  const QString otherLink = newLink(other, 150);
  const Order cancelled = pendingOrder(QStringLiteral("60.00"));
  const QString cancelledLink = newLink(cancelled, 60);
  sql(QStringLiteral("update links_pagamento set status = 'cancelado' where id = '%1'")
          .arg(cancelledLink));
  const Order expired = pendingOrder(QStringLiteral("60.00"));
  const QString expiredLink = newLink(expired, 60);
  sql(QStringLiteral("update links_pagamento set expira_em = now() - interval '1 second' where id "
                     "= '%1'")
          .arg(expiredLink));

  const auto body = [](const Order &o, const QString &l, qint64 cents) {
    return checkoutBody(o, l, cents);
  };
  QJsonObject textAmount = body(order, link, 15000);
  textAmount["valor_total"] = "15000";
  QJsonObject noLink = body(order, link, 15000);
  noLink.remove("link_id");
  const struct {
    const char *name;
    QJsonObject body;
    QByteArray token;
    int status;
    const char *errorCode;
  } cases[] = {
      {"a cent short", body(order, link, 14999), operator_, 400, "VALOR_DIVERGENTE"},
      {"the amount in reais", body(order, link, 150), operator_, 400, "VALOR_DIVERGENTE"},
      {"the amount as text", textAmount, operator_, 400, "VALOR_DIVERGENTE"},
      {"another order's link", body(order, otherLink, 15000), operator_, 400,
       "LINK_NAO_ENCONTRADO"},
      {"an unknown link", body(order, newId(), 15000), operator_, 400, "LINK_NAO_ENCONTRADO"},
      {"no link", noLink, operator_, 400, "DADOS_INVALIDOS"},
      {"the demo link under the suspended park, by the master",
       checkoutBody(order, link, 15000, kSuspended), master_, 400, "LINK_NAO_ENCONTRADO"},
      {"another park's staff", checkoutBody(order, link, 15000, kSuspended), operator_, 403,
       "SEM_ACESSO"},
      {"a cancelled link", body(cancelled, cancelledLink, 6000), operator_, 400, "LINK_CANCELADO"},
      {"an expired link", body(expired, expiredLink, 6000), operator_, 400, "LINK_EXPIRADO"},
  };
  for (const auto &c : cases) {
    const HttpResult result = function("create-payment-link", c.body, c.token);
    EXPECT_EQ(result.status, c.status) << c.name << " " << result.body.constData();
    const QJsonObject answer = result.json().object();
    EXPECT_FALSE(answer.value("success").toBool(true)) << c.name;
    EXPECT_FALSE(answer.value("error").toString().isEmpty()) << c.name;
    EXPECT_EQ(answer.value("error_code").toString(), QString::fromLatin1(c.errorCode)) << c.name;
  }
  for (const QString &l : {link, otherLink, cancelledLink, expiredLink})
    EXPECT_EQ(tokenOf(l), QString()) << "a refused checkout stored a token";

  // Without a signed-in user (the anonymous key as bearer, no X-Auth-Token).
  const HttpResult anonymous = http_->send("POST", "/functions/v1/create-payment-link", {},
                                           compact(body(order, link, 15000)));
  EXPECT_EQ(anonymous.status, 401) << anonymous.body.constData();
}

TEST_F(PaymentLinksTest, CancellingLeavesPaidLinksAlone) {
  const Order pending = pendingOrder(QStringLiteral("50.00"));
  const QString pendingLink = newLink(pending, 50);
  const Order paid = pendingOrder(QStringLiteral("50.00"));
  const QString paidLink = newLink(paid, 50);
  sql(QStringLiteral("update links_pagamento set status = 'pago' where id = '%1'").arg(paidLink));
  const struct {
    const char *name;
    QString link;
    QString tenant;
    int status;
    bool success;
    const char *after;  // the link's status afterwards
  } cases[] = {
      {"a pending link", pendingLink, kDemo, 200, true, "cancelado"},
      {"the same link again", pendingLink, kDemo, 200, true, "cancelado"},
      {"an unknown link", newId(), kDemo, 200, true, nullptr},
      {"a paid link", paidLink, kDemo, 200, false, "pago"},
      {"another park's", paidLink, kSuspended, 403, false, "pago"},
  };
  for (const auto &c : cases) {
    const HttpResult result =
        function("cancel-payment-link", QJsonObject{{"link_id", c.link}, {"tenant_id", c.tenant}});
    EXPECT_EQ(result.status, c.status) << c.name << " " << result.body.constData();
    EXPECT_EQ(result.json().object().value("success").toBool(), c.success) << c.name;
    if (!c.success) {
      EXPECT_FALSE(result.json().object().value("error").toString().isEmpty()) << c.name;
    }
    if (c.after) {
      EXPECT_EQ(
          sql(QStringLiteral("select status from links_pagamento where id = '%1'").arg(c.link)),
          QString::fromLatin1(c.after))
          << c.name;
    }
  }
}

TEST_F(PaymentLinksTest, PayingIssuesEveryCodeAndMarksOrderAndLinkPaidTogether) {
  const Order order = pendingOrder(QStringLiteral("1234.50"), 3);
  // One participant already holds a code: it keeps it.
  const QString kept =
      QJsonDocument::fromJson(
          "[" + http_->rpc("gerar_qr_code_unico", {{"p_tenant_id", kDemo}}, operator_).body + "]")
          .array()
          .at(0)
          .toString();
  ASSERT_TRUE(kCode.match(kept).hasMatch());
  sql(QStringLiteral("update pessoas_ingresso set qr_code = '%1' where id = (select p.id from "
                     "pessoas_ingresso p join itens_pedido i on i.id = p.item_pedido_id where "
                     "i.pedido_id = '%2' order by p.nome limit 1)")
          .arg(kept, order.id));
  const QString link = newLink(order, 1234.50);
  ASSERT_EQ(checkout(order, link, 123450).status, 200);
  const QString token = tokenOf(link);

  const HttpResult open = page("GET", QStringLiteral("/pagar/%1?tenant=parque-demo").arg(token));
  EXPECT_EQ(open.status, 200);
  EXPECT_TRUE(open.header("Content-Type").startsWith("text/html; charset=utf-8"));
  const QString html = QString::fromUtf8(open.body);
  for (const QString &expected :
       {QStringLiteral("<html lang=\"pt-BR\">"), QStringLiteral("#") + order.numero,
        QStringLiteral("Ana Souza"), QStringLiteral("Passaporte - Lote 1"),
        QStringLiteral("09/03/2031"), QStringLiteral("R$ 1.234,50"),
        QStringLiteral("<form method=\"post\" action=\"/pagar/") + token + QStringLiteral("\">"),
        QStringLiteral(">Pagar</button>")})
    EXPECT_TRUE(html.contains(expected)) << expected.toStdString();
  EXPECT_EQ(sql(QStringLiteral("select status from pedidos where id = '%1'").arg(order.id)),
            QStringLiteral("pendente"))
      << "opening the page paid the order";

  const auto state = [&] {
    return sql(QStringLiteral(
                   "select p.status || '|' || p.total_pago || '|' || (p.pago_em = l.pago_em) || "
                   "'|' || l.status || '|' || p.pago_em from pedidos p join links_pagamento l on "
                   "l.pedido_id = p.id where l.id = '%1'")
                   .arg(link));
  };
  const auto codes = [&] {
    return sql(QStringLiteral("select coalesce(p.qr_code, '') from pessoas_ingresso p join "
                              "itens_pedido i on i.id = p.item_pedido_id where i.pedido_id = "
                              "'%1' order by p.nome")
                   .arg(order.id))
        .split(QLatin1Char('\n'));
  };
  const HttpResult paid = page("POST", QStringLiteral("/pagar/%1").arg(token));
  EXPECT_EQ(paid.status, 200);
  EXPECT_TRUE(QString::fromUtf8(paid.body).contains(QStringLiteral("Pagamento confirmado")));
  // Order and link paid in one transaction: one instant for both.
  const QString after = state();
  EXPECT_TRUE(after.startsWith(QStringLiteral("pago|1234.50|true|pago|"))) << after.toStdString();
  const QStringList issued = codes();
  ASSERT_EQ(issued.size(), 3);
  EXPECT_EQ(issued[0], kept);
  for (const QString &code : issued)
    EXPECT_TRUE(kCode.match(code).hasMatch()) << code.toStdString();
  EXPECT_EQ(QSet<QString>(issued.begin(), issued.end()).size(), 3);

  // Paying again, or opening the page, changes nothing.
  const HttpResult again = page("POST", QStringLiteral("/pagar/%1").arg(token));
  EXPECT_EQ(again.status, 200);
  EXPECT_TRUE(QString::fromUtf8(again.body).contains(QStringLiteral("Pagamento confirmado")));
  EXPECT_FALSE(QString::fromUtf8(again.body).contains(QStringLiteral(">Pagar</button>")));
  EXPECT_EQ(state(), after);
  EXPECT_EQ(codes(), issued);
  EXPECT_TRUE(QString::fromUtf8(page("GET", QStringLiteral("/pagar/%1").arg(token)).body)
                  .contains(QStringLiteral("Pagamento confirmado")));

  // The address the checkout answers serves the same page; other methods and unknown tokens
  // are refused.
  EXPECT_EQ(page("GET", QStringLiteral("/pagamento/%1").arg(token)).status, 200);
  const struct {
    QByteArray method;
    QString path;
    int status;
  } others[] = {
      {"GET", QStringLiteral("/pagar/nao-existe"), 404},
      {"POST", QStringLiteral("/pagar/nao-existe"), 404},
      {"DELETE", QStringLiteral("/pagar/%1").arg(token), 405},
      {"POST", QStringLiteral("/cotacao/%1").arg(token), 405},
  };
  for (const auto &o : others) {
    EXPECT_EQ(page(o.method, o.path).status, o.status)
        << o.method.constData() << " " << o.path.toStdString();
  }
}

TEST_F(PaymentLinksTest, AnExpiredLinkIsRefusedAndItsStockComesBackOnce) {
  const auto expire = [](const Order &order) {
    sql(QStringLiteral("update pedidos set expira_em = now() - interval '1 second' where id = "
                       "'%1'; update links_pagamento set expira_em = now() - interval '1 second' "
                       "where pedido_id = '%1'")
            .arg(order.id));
  };
  const auto orderState = [](const Order &order) {
    return sql(QStringLiteral("select p.status || '|' || coalesce(l.status, '-') || '|' || "
                              "count(ps.qr_code) from pedidos p left join links_pagamento l on "
                              "l.pedido_id = p.id join itens_pedido i on i.pedido_id = p.id join "
                              "pessoas_ingresso ps on ps.item_pedido_id = i.id where p.id = '%1' "
                              "group by p.status, l.status")
                   .arg(order.id));
  };
  const struct {
    const char *name;
    bool paidFirst;
    bool viaPage;  // else the expiry run directly, twice
    const char *after;
    int units;
  } cases[] = {
      {"the customer opens and pays it late", false, true, "cancelado|expirado|0", 10},
      {"nobody opens it", false, false, "cancelado|expirado|0", 10},
      {"it was paid in time", true, false, "pago|pago|2", 8},
  };
  for (const auto &c : cases) {
    const Order order = pendingOrder(QStringLiteral("60.00"), 2, true);
    ASSERT_EQ(unitsOf(order.availability), 8) << c.name;
    const QString link = newLink(order, 60);
    ASSERT_EQ(checkout(order, link, 6000).status, 200) << c.name;
    const QString token = tokenOf(link);
    if (c.paidFirst) {
      ASSERT_EQ(page("POST", QStringLiteral("/pagar/%1").arg(token)).status, 200) << c.name;
    }
    expire(order);
    if (c.viaPage) {
      const HttpResult seen = page("GET", QStringLiteral("/pagar/%1").arg(token));
      EXPECT_EQ(seen.status, 410) << c.name;
      EXPECT_TRUE(QString::fromUtf8(seen.body).contains(QStringLiteral("Link expirado"))) << c.name;
      const HttpResult pay = page("POST", QStringLiteral("/pagar/%1").arg(token));
      EXPECT_EQ(pay.status, 410) << c.name;
      EXPECT_FALSE(QString::fromUtf8(pay.body).contains(QStringLiteral("Pagamento confirmado")))
          << c.name;
    } else {
      sql(QStringLiteral("select devtools.expirar_links_pagamento()"));
      sql(QStringLiteral("select devtools.expirar_links_pagamento()"));
    }
    EXPECT_EQ(orderState(order), QString::fromLatin1(c.after)) << c.name;
    EXPECT_EQ(unitsOf(order.availability), c.units) << c.name;
    sql(QStringLiteral("select devtools.expirar_links_pagamento()"));
    EXPECT_EQ(unitsOf(order.availability), c.units) << c.name << ": given back twice";
  }

  // A link order past its expiry whose link was never made is cancelled too.
  const Order orphan = pendingOrder(QStringLiteral("60.00"), 1, true);
  expire(orphan);
  sql(QStringLiteral("select devtools.expirar_links_pagamento()"));
  EXPECT_EQ(sql(QStringLiteral("select status from pedidos where id = '%1'").arg(orphan.id)),
            QStringLiteral("cancelado"));
  EXPECT_EQ(unitsOf(orphan.availability), 10);
}

TEST_F(PaymentLinksTest, QuotesAreNumberedStoredAsSentAndShownOnTheirPage) {
  const QString type =
      sql(QStringLiteral("insert into tipos_ingresso (tenant_id, nome) values ('%1', 'Teste "
                         "cotação') returning id")
              .arg(kDemo));
  const auto item = [&](const QJsonValue &quantity, const QJsonValue &price,
                        const QString &ticket) {
    return QJsonObject{{"tipo_ingresso_id", ticket},
                       {"disponibilidade_id", QJsonValue()},
                       {"ingresso_dia_unico_id", QJsonValue()},
                       {"lote_id", QJsonValue()},
                       {"categoria_lote_id", QJsonValue()},
                       {"nome_ingresso", "Passaporte - Lote <1>"},
                       {"data_uso", "2031-03-09"},
                       {"quantidade", quantity},
                       {"preco_unitario", price},
                       {"promocao_aplicada", QJsonValue()},
                       {"combo_id", QJsonValue()},
                       {"combo_item_id", QJsonValue()},
                       {"observacoes_item", QJsonValue()}};
  };
  const auto call = [&](const QJsonValue &items, int hours, const QString &tenant = kDemo) {
    return QJsonObject{{"p_tenant_id", tenant},
                       {"p_cliente_id", "e0000000-0000-4000-8000-000000000006"},
                       {"p_operador_id", kOperatorProfile},
                       {"p_operador_nome", "Olívia"},
                       {"p_itens", items},
                       {"p_observacoes", QJsonValue()},
                       {"p_validade_horas", hours},
                       {"p_origem", "painel"},
                       {"p_hospede_nome", QJsonValue()},
                       {"p_hospede_email", QJsonValue()},
                       {"p_hospede_telefone", QJsonValue()},
                       {"p_hospede_cpf", QJsonValue()},
                       {"p_data_uso_principal", "2031-03-09"}};
  };
  const QJsonArray items{item(2, 75, type), item(1, 0.5, type)};

  const struct {
    const char *name;
    QJsonObject call;
    int status;
  } refusals[] = {
      {"no items", call(QJsonArray(), 48), 400},
      {"not a list", call(QJsonObject(), 48), 400},
      {"quantity 0", call(QJsonArray{item(0, 75, type)}, 48), 400},
      {"a fractional quantity", call(QJsonArray{item(1.5, 75, type)}, 48), 400},
      {"quantity as text", call(QJsonArray{item("2", 75, type)}, 48), 400},
      {"a negative price", call(QJsonArray{item(1, -0.01, type)}, 48), 400},
      {"no price", call(QJsonArray{item(1, QJsonValue(), type)}, 48), 400},
      {"a ticket of no tenant", call(QJsonArray{item(1, 75, newId())}, 48), 400},
      {"no validity", call(items, 0), 400},
      {"past 720 hours", call(items, 721), 400},
      {"another park", call(items, 48, kSuspended), 403},
  };
  for (const auto &r : refusals) {
    const HttpResult result = http_->rpc("criar_cotacao_ingresso", r.call, operator_);
    EXPECT_EQ(result.status, r.status) << r.name << " " << result.body.constData();
    if (r.status == 400) {
      EXPECT_EQ(result.code(), QStringLiteral("P0001")) << r.name;
    }
  }

  const HttpResult first = http_->rpc("criar_cotacao_ingresso", call(items, 48), operator_);
  const HttpResult second = http_->rpc("criar_cotacao_ingresso", call(items, 168), operator_);
  ASSERT_EQ(first.status, 200) << first.body.constData();
  ASSERT_EQ(second.status, 200) << second.body.constData();
  const QJsonObject quote = first.json().array().at(0).toObject();
  const QJsonObject next = second.json().array().at(0).toObject();
  EXPECT_EQ(next.value("numero_cotacao").toString().toLongLong(),
            quote.value("numero_cotacao").toString().toLongLong() + 1);
  const QString token = quote.value("token").toString();
  EXPECT_GE(token.size(), 32);
  EXPECT_NE(token, next.value("token").toString());
  const QString id = quote.value("id").toString();
  EXPECT_EQ(sql(QStringLiteral("select tipo || '|' || (itens = '%1'::jsonb) || '|' || "
                               "(expira_em = created_at + interval '48 hours') || '|' || "
                               "(expira_em = '%2'::timestamptz) from cotacoes where id = '%3'")
                    .arg(QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact)),
                         quote.value("expira_em").toString(), id)),
            QStringLiteral("ingresso|true|true|true"));

  const HttpResult shown = page("GET", QStringLiteral("/cotacao/%1?tenant=x").arg(token));
  EXPECT_EQ(shown.status, 200);
  const QString html = QString::fromUtf8(shown.body);
  for (const QString &expected :
       {QStringLiteral("Cotação #") + quote.value("numero_cotacao").toString(),
        QStringLiteral("Passaporte - Lote &lt;1&gt;"), QStringLiteral("09/03/2031"),
        QStringLiteral("R$ 75,00"), QStringLiteral("R$ 0,50"), QStringLiteral("R$ 150,50")})
    EXPECT_TRUE(html.contains(expected)) << expected.toStdString();
  EXPECT_FALSE(html.contains(QStringLiteral("Lote <1>")));

  sql(QStringLiteral("update cotacoes set expira_em = now() - interval '1 second' where id = '%1'")
          .arg(id));
  const HttpResult expired = page("GET", QStringLiteral("/cotacao/%1").arg(token));
  EXPECT_EQ(expired.status, 410);
  EXPECT_TRUE(QString::fromUtf8(expired.body).contains(QStringLiteral("Cotação expirada")));
  EXPECT_EQ(page("GET", QStringLiteral("/cotacao/%1").arg(newId())).status, 404);
}

TEST_F(PaymentLinksTest, PagesEscapeWhatWasTyped) {
  const QString hostile = QStringLiteral("<script>alert(\"x\")</script> & O'Brien");
  const Order order = pendingOrder(QStringLiteral("20.00"), 1, false, hostile);
  const QString link = newLink(order, 20);
  sql(QStringLiteral("update links_pagamento set cliente_nome = null where id = '%1'").arg(link));
  ASSERT_EQ(checkout(order, link, 2000).status, 200);
  const QString token = tokenOf(link);
  for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
    const QString html =
        QString::fromUtf8(page(method, QStringLiteral("/pagar/%1").arg(token)).body);
    EXPECT_FALSE(html.contains(QStringLiteral("<script"))) << method.constData();
    EXPECT_TRUE(html.contains(
        QStringLiteral("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; O&#39;Brien")))
        << method.constData() << " " << html.toStdString();
  }
}

}  // namespace
}  // namespace velatto::testing
