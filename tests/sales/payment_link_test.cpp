/*
 * Checks, each against hand-made inputs and with no backend, the pieces that a link or quote sale
 * is built from. The flow starts from provider rows turned into an online configuration. It then
 * refuses a sale for a missing configuration, sign-in, customer document, right or line, all
 * before anything is written. After that comes the checkout request body with its items, methods
 * and limits, and the reading of the checkout's reply into a result with a public pay address. It
 * ends with what gets stored: the order row for a pending or fully discounted link, and the quote
 * lines and main day. The address helpers at the top stand in for the two places the app can run,
 * so the same inputs yield different public addresses.
 */
#include "app/sales/checkout/payment_link.h"
#include "app/sales/checkout/counter_checks.h"
#include "app/sales/checkout/order_rows.h"
#include "app/sales/checkout/public_links.h"
#include "app/sales/checkout/ticket_quote.h"
#include "app/sales/payments/online_payment_config.h"
#include "sale_fixtures.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>

// Payment links and quotes: the online configuration, the refusals checked before anything is
// written, the checkout request and the reading of its answer, the public addresses, and the rows
// a link order writes.

using namespace velatto;
using namespace velatto::sales;
using namespace sale_fixtures;

namespace {

// The origin is the application's own URL scheme rather than a web page. The cases that use it
// therefore expect either the public application base or the provider's host, and never a page
// origin.
PublicAddress insideWindow(const QString &tenant = {}) {
  return PublicAddress{QUrl(QStringLiteral("velatto://app")),
                       tenant,
                       QStringLiteral("https://app.velatto.com.br"),
                       {}};
}

// The app seen as a web page at the given origin, optionally naming the tenant the page serves.
PublicAddress onPage(const QString &origin, const QString &tenant = {}) {
  return PublicAddress{QUrl(origin), tenant, QStringLiteral("https://app.velatto.com.br"), {}};
}

// A customer row in the shape linkRefusal reads. Only cpf, tipo_documento and documento change
// between cases.
QJsonObject customer(const QString &cpf, const QString &kind = {}, const QString &document = {}) {
  return QJsonObject{{"id", "c1"},           {"nome", "Ana"},  {"email", "ana@example.com"},
                     {"cpf", cpf},           {"whatsapp", ""}, {"tipo_documento", kind},
                     {"documento", document}};
}

// An active configuration. Without an argument, its provider is the one the refusal cases accept
// without an error.
OnlinePaymentConfig configured(const QString &provider = QStringLiteral("pagarme")) {
  OnlinePaymentConfig config;
  config.provider = provider;
  config.ativo = true;
  return config;
}

// An edge-function reply built from a status and a raw body. data holds the parsed object, which
// is empty when the body is not a JSON object.
backend::EdgeCallResult answer(int status, const QByteArray &body) {
  backend::EdgeCallResult result;
  result.status = status;
  result.body = body;
  result.data = QJsonDocument::fromJson(body).object();
  return result;
}

}  // namespace

TEST(PublicAddresses, CheckoutAddressByTokenProviderAddressAndWhereThePageRuns) {
  struct Case {
    const char *name;
    QString token;
    QString checkoutUrl;
    PublicAddress where;
    QString expected;
  };
  // A provider address whose path has the pagamento segment is rewritten to pagar on the same host
  // with its query kept: /pagamento/abc?x=1 becomes /pagar/abc?x=1. A path without that segment is
  // returned unchanged. A token on its own is percent-encoded under the public base, so t/1
  // becomes t%2F1.
  const QList<Case> cases{
      {"the provider's page becomes the public pay page", "abc",
       "https://pay.example/pagamento/abc?x=1", insideWindow(),
       "https://pay.example/pagar/abc?x=1"},
      {"without a token, the address's last segment is the token",
       {},
       "https://pay.example/pagamento/tok9",
       insideWindow(),
       "https://pay.example/pagar/tok9"},
      {"only a token: the public application's pay page",
       "t/1",
       {},
       insideWindow(),
       "https://app.velatto.com.br/pagar/t%2F1"},
      {"neither: nothing", {}, {}, insideWindow(), {}},
      {"a development host keeps the page's park, encoded", "tok",
       "https://pay.example/pagamento/tok", onPage("http://localhost:5173", "parque demo&x"),
       "http://localhost:5173/pagar/tok?tenant=parque%20demo%26x"},
      {"127.0.0.1 is a development host too",
       "tok",
       {},
       onPage("http://127.0.0.1:8080"),
       "http://127.0.0.1:8080/pagar/tok"},
      {"another origin is its own public base",
       "tok",
       {},
       onPage("https://painel.parque.com"),
       "https://painel.parque.com/pagar/tok"},
      {"a provider page elsewhere stays as it is", "tok", "https://pay.example/checkout/tok",
       insideWindow(), "https://pay.example/checkout/tok"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(publicCheckoutUrl(c.token, c.checkoutUrl, c.where), c.expected) << c.name;
  }
}

TEST(PublicAddresses, QuoteAddressAndTheTenantsDomain) {
  const QString domain = QStringLiteral("velatto.com.br");
  // A custom domain wins. Otherwise the slug is put in front of the base domain, giving
  // demo.<base>. With no base domain or no slug there is no domain at all.
  EXPECT_EQ(tenantPublicDomain(
                {{"slug", "demo"}, {"dominio_personalizado", "ingressos.parque.com"}}, domain),
            QStringLiteral("ingressos.parque.com"));
  EXPECT_EQ(tenantPublicDomain({{"slug", "demo"}, {"dominio_personalizado", QJsonValue()}}, domain),
            QStringLiteral("demo.velatto.com.br"));
  EXPECT_EQ(tenantPublicDomain({{"slug", "demo"}}, QString()), std::nullopt);
  EXPECT_EQ(tenantPublicDomain({}, domain), std::nullopt);

  // Quote addresses use https on the tenant's domain when there is one and fall back to the public
  // application base otherwise. On a development page they keep the page origin and add the tenant
  // query instead.
  EXPECT_EQ(publicQuoteUrl("q1", QStringLiteral("demo.velatto.com.br"), insideWindow()),
            QStringLiteral("https://demo.velatto.com.br/cotacao/q1"));
  EXPECT_EQ(publicQuoteUrl("q1", std::nullopt, insideWindow()),
            QStringLiteral("https://app.velatto.com.br/cotacao/q1"));
  EXPECT_EQ(publicQuoteUrl("q1", QStringLiteral("demo.velatto.com.br"),
                           onPage("http://localhost:3000", "demo")),
            QStringLiteral("http://localhost:3000/cotacao/q1?tenant=demo"));
}

TEST(PaymentLinkRefusal, CheckedBeforeAnythingIsWritten) {
  struct Case {
    const char *name;
    OnlinePaymentConfig config;
    bool token;
    QJsonObject customer;
    std::optional<QString> expected;
  };
  // The same provider as configured(), only inactive. It is refused exactly as if nothing were
  // configured.
  OnlinePaymentConfig inactive = configured();
  inactive.ativo = false;
  const QString cpfMissing =
      QStringLiteral("CPF do cliente é obrigatório. Cadastre o CPF antes de gerar o link.");
  const QString documentMissing = QStringLiteral(
      "Documento do cliente é obrigatório. Complete o cadastro antes de gerar o link.");
  // A CPF is judged by its digits, so punctuation is ignored but ten digits are refused. A
  // passport is trimmed and needs five characters, so " CB123 " passes while "CB12 " fails.
  // Another foreign document type with an empty document is refused. Among active providers, one
  // is accepted, one gets a not-yet-available message and any other is unsupported.
  const QList<Case> cases{
      {"no configuration", OnlinePaymentConfig{}, true, customer("12345678909"),
       QStringLiteral("Payment Link não configurado para esta empresa")},
      {"an inactive one", inactive, true, customer("12345678909"),
       QStringLiteral("Payment Link não configurado para esta empresa")},
      {"nobody signed in", configured(), false, customer("12345678909"),
       QStringLiteral("Usuário não autenticado")},
      {"a formatted CPF", configured(), true, customer("123.456.789-09"), std::nullopt},
      {"a CPF of ten digits", configured(), true, customer("1234567890"), cpfMissing},
      {"a passport of five characters, no CPF", configured(), true,
       customer({}, "passaporte", " CB123 "), std::nullopt},
      {"a passport of four", configured(), true, customer({}, "passaporte", "CB12 "),
       documentMissing},
      {"another foreign document", configured(), true, customer({}, "doc_estrangeiro", ""),
       documentMissing},
      {"cielo", configured("cielo"), true, customer("12345678909"), std::nullopt},
      {"stone", configured("stone"), true, customer("12345678909"),
       QStringLiteral("Integração Stone ainda não disponível")},
      {"anything else", configured("mercadopago"), true, customer("12345678909"),
       QStringLiteral("Provider não suportado")},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(linkRefusal(c.config, c.token, c.customer), c.expected) << c.name;
  }
}

TEST(PaymentLinkAnswer, EachKindOfAnswerAndItsText) {
  struct Case {
    const char *name;
    backend::EdgeCallResult answer;
    bool success;
    QString error;
    QString code;
    QString url;
  };
  // A call that never got a reply carries only its error text, which the result passes through
  // unchanged.
  backend::EdgeCallResult unanswered;
  unanswered.error = QStringLiteral("Erro de rede");
  const QString html = QStringLiteral("Erro de comunicação com o servidor. Tente novamente.");
  // An HTML body gives the communication message, whether it comes with a 502 or a 200. A non-JSON
  // body gives the invalid-answer message. A refusal takes its error and error_code, with a
  // default text when neither is sent. A success builds the public pay address from the token or,
  // lacking one, from the address's last segment. A success without any address is still a
  // success, with an empty address.
  const QList<Case> cases{
      {"no answer", unanswered, false, "Erro de rede", {}, {}},
      {"a gateway's page", answer(502, "<html><body>502</body></html>"), false, html, {}, {}},
      {"a page with a doctype", answer(200, "<!DOCTYPE html><p>oi</p>"), false, html, {}, {}},
      {"not JSON", answer(200, "upstream timeout"), false, "Resposta inválida do servidor", {}, {}},
      {"refused with its reason",
       answer(400, R"({"success":false,"error":"Valor divergente","error_code":"VALOR"})"),
       false,
       "Valor divergente",
       "VALOR",
       {}},
      {"refused without a reason",
       answer(200, R"({"success":false})"),
       false,
       "Erro ao criar link de pagamento",
       {},
       {}},
      {"created",
       answer(200,
              R"({"success":true,"token":"tk","checkout_url":"http://h/pagamento/tk",)"
              R"("order_id":"or_1","checkout_id":"chk_1","expires_at":"2026-12-16T10:00:00Z"})"),
       true,
       {},
       {},
       "http://h/pagar/tk"},
      {"created without a token",
       answer(200, R"({"success":true,"checkout_url":"http://h/pagamento/tk2"})"),
       true,
       {},
       {},
       "http://h/pagar/tk2"},
      {"created without an address", answer(200, R"({"success":true})"), true, {}, {}, {}},
  };
  for (const auto &c : cases) {
    const auto result = readPaymentLinkAnswer(c.answer, insideWindow(), "2026-12-15T10:00:00Z");
    EXPECT_EQ(result.success, c.success) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_EQ(result.errorCode, c.code) << c.name;
    EXPECT_EQ(result.checkoutUrl, c.url) << c.name;
  }
  // Reads the full success case again to check its remaining fields. The third argument becomes
  // createdAt exactly as passed, whatever form it has.
  const auto created = readPaymentLinkAnswer(cases.at(6).answer, insideWindow(), "agora");
  EXPECT_EQ(created.orderId, QStringLiteral("or_1"));
  EXPECT_EQ(created.checkoutId, QStringLiteral("chk_1"));
  EXPECT_EQ(created.expiresAt, QStringLiteral("2026-12-16T10:00:00Z"));
  EXPECT_EQ(created.createdAt, QStringLiteral("agora"));
}

TEST(PaymentLinkRequest, ItemsMethodsAndFallbacks) {
  SaleDraft draft;
  // A unit price with a third decimal, to show how the request turns it into whole centavos.
  auto &first = addLine(draft, "l1", 80.125, 2);
  first.loteNome = QStringLiteral("1º lote");
  addLine(draft, "l2", 45, 1);
  draft.adicionaisAvulsos.append(addon("a1", 19.99));
  const auto items = linkItems(draft);
  ASSERT_EQ(items.size(), 3);
  // An item's name joins the ticket name and the lote name. 80.125 times 100 is 8012.5, which
  // comes out as 8013 centavos.
  EXPECT_EQ(items.at(0).toObject(),
            (QJsonObject{{"name", "Inteira - 1º lote"}, {"amount", 8013}, {"quantity", 2}}));
  EXPECT_EQ(items.at(1).toObject().value("amount").toInteger(), 4500);
  // Add-ons come after the ticket lines with a quantity of one, and 19.99 is sent as 1999
  // centavos.
  EXPECT_EQ(items.at(2).toObject(),
            (QJsonObject{{"name", "Adicional a1"}, {"amount", 1999}, {"quantity", 1}}));

  // An empty list means all three methods, and pix alone stays pix. A list that includes
  // credit_card comes back as credit_card, debit_card and pix, in that order.
  EXPECT_EQ(checkoutMethods({}), (QStringList{"credit_card", "debit_card", "pix"}));
  EXPECT_EQ(checkoutMethods({"pix"}), QStringList{"pix"});
  EXPECT_EQ(checkoutMethods({"pix", "credit_card"}),
            (QStringList{"credit_card", "debit_card", "pix"}));

  PaymentLinkRequest request;
  // A validity of zero falls back to 24 hours. With no methods and no limit on the request, the
  // configuration's pix-only list and its six installments are sent.
  request.validadeHoras = 0;
  OnlinePaymentConfig config = configured();
  config.metodosPagamentoHabilitados = {"pix"};
  config.maxParcelas = 6;
  auto body = paymentLinkBody(request, config);
  EXPECT_EQ(body.value("validade_horas").toInt(), 24);
  EXPECT_EQ(body.value("metodos_pagamento").toArray(), QJsonArray{"pix"});
  EXPECT_EQ(body.value("max_parcelas").toInt(), 6);
  // Methods and an installment limit set on the request take precedence over the configuration's.
  request.metodosPagamento = {"credit_card", "debit_card"};
  request.maxParcelas = 3;
  body = paymentLinkBody(request, config);
  EXPECT_EQ(body.value("metodos_pagamento").toArray(), (QJsonArray{"credit_card", "debit_card"}));
  EXPECT_EQ(body.value("max_parcelas").toInt(), 3);
}

TEST(OnlinePaymentConfiguration, ProviderRowsAndLimits) {
  // Only an active row of the online type names the provider. The terminal row and the inactive
  // online row are passed over.
  const QJsonArray providers{
      QJsonObject{{"tipo", "terminal"}, {"ativo", true}, {"provedor", "stone"}},
      QJsonObject{{"tipo", "online"}, {"ativo", false}, {"provedor", "cielo"}},
      QJsonObject{{"tipo", "online"}, {"ativo", true}, {"provedor", "cielo"}}};
  EXPECT_EQ(onlineProvider(providers), QStringLiteral("cielo"));
  // An empty array, or a value that is not an array at all, falls back to the default provider
  // string.
  EXPECT_EQ(onlineProvider(QJsonArray{}), QStringLiteral("pagarme"));
  EXPECT_EQ(onlineProvider(QJsonValue()), QStringLiteral("pagarme"));

  // With no public rows there is no configuration, and the provider is reported as none.
  const auto none = onlineConfigFrom(QJsonArray{}, "pagarme", std::nullopt);
  EXPECT_FALSE(none.isConfigured());
  EXPECT_EQ(none.provider, QStringLiteral("none"));

  const QJsonArray publicRows{QJsonObject{{"provedor", "cielo"}}};
  // A row for the provider with no limits gives 12 installments and credit card plus pix.
  const auto defaults = onlineConfigFrom(publicRows, "cielo", std::nullopt);
  EXPECT_TRUE(defaults.isConfigured());
  EXPECT_EQ(defaults.maxParcelas, 12);
  EXPECT_EQ(defaults.metodosPagamentoHabilitados, (QStringList{"credit_card", "pix"}));

  // Limits may arrive wrapped in a data object. The list of methods is filtered, so boleto is
  // dropped and only pix remains.
  const QJsonObject wrapped{
      {"data",
       QJsonObject{{"max_parcelas", 6}, {"metodos_habilitados", QJsonArray{"boleto", "pix"}}}}};
  const auto limited = onlineConfigFrom(publicRows, "cielo", wrapped);
  EXPECT_EQ(limited.provider, QStringLiteral("cielo"));
  EXPECT_EQ(limited.maxParcelas, 6);
  EXPECT_EQ(limited.metodosPagamentoHabilitados, QStringList{"pix"});
  // A zero limit or no known method keeps the defaults.
  const QJsonObject odd{{"max_parcelas", 0}, {"metodos_habilitados", QJsonArray{"boleto"}}};
  EXPECT_EQ(onlineConfigFrom(publicRows, "cielo", odd), defaults);
}

TEST(LinkOrderRow, PendingLinkAndFullyDiscountedLink) {
  SaleDraft draft;
  draft.cliente = QJsonObject{
      {"id", "c1"}, {"email", "ana@example.com"}, {"user_metadata", QJsonObject{{"nome", "Ana"}}}};
  // Amounts with a third decimal check that the row stores values rounded to centavos.
  addLine(draft, "l1", 100.004, 1);
  SaleTotals totals;
  totals.subtotal = 100.004;
  totals.recordedDiscount = 10.333;
  totals.totalDue = 89.671;
  OrderContext context;
  context.tenantId = "t1";
  context.orderId = "o1";
  context.numero = "42";
  context.vendedorId = "v1";
  context.contaPagamento = "principal";
  context.nowIso = "2026-12-15T10:00:00.000Z";

  // The first two amounts become total and total_pix, and the string becomes the order's expiry.
  LinkAmounts pending{89.67, 87.88, 89.67, "2026-12-16T10:00:00.000Z", false};
  const auto row = linkOrderRow(context, draft, totals, pending);
  EXPECT_EQ(row.value("status").toString(), "pendente");
  EXPECT_EQ(row.value("origem").toString(), "central");
  EXPECT_EQ(row.value("modo_cobranca").toString(), "link");
  EXPECT_EQ(row.value("total").toDouble(), 89.67);
  EXPECT_EQ(row.value("total_pix").toDouble(), 87.88);
  // subtotal and desconto come from the totals, rounded: 100.004 becomes 100.0 and 10.333 becomes
  // 10.33. total, by contrast, comes from the link amounts.
  EXPECT_EQ(row.value("subtotal").toDouble(), 100.0);
  EXPECT_EQ(row.value("desconto").toDouble(), 10.33);
  EXPECT_EQ(row.value("expira_em").toString(), "2026-12-16T10:00:00.000Z");
  EXPECT_EQ(row.value("conta_pagamento").toString(), "principal");
  // A pending link order carries no payment details yet.
  for (const char *absent : {"forma_pagamento", "pago_em", "qtd_pagamentos", "codigo_autorizacao",
                             "motivo_cortesia", "total_pago"})
    EXPECT_FALSE(row.contains(QLatin1String(absent))) << absent;

  // A free link ignores the amounts. The order is paid at once as a courtesy, and its paid time is
  // the context's now.
  LinkAmounts free;
  free.free = true;
  const auto courtesy = linkOrderRow(context, draft, totals, free);
  EXPECT_EQ(courtesy.value("status").toString(), "pago");
  EXPECT_EQ(courtesy.value("modo_cobranca").toString(), "cortesia");
  EXPECT_EQ(courtesy.value("forma_pagamento").toString(), "cortesia");
  EXPECT_EQ(courtesy.value("total").toDouble(), 0.0);
  EXPECT_EQ(courtesy.value("total_pago").toDouble(), 0.0);
  EXPECT_EQ(courtesy.value("motivo_cortesia").toString(), "Desconto 100% (cupom/promoção)");
  EXPECT_EQ(courtesy.value("pago_em").toString(), context.nowIso);
  // The fields that only a pending link needs are left out of a courtesy row.
  for (const char *absent : {"expira_em", "total_pix", "total_cartao", "conta_pagamento"})
    EXPECT_FALSE(courtesy.contains(QLatin1String(absent))) << absent;
}

TEST(LinkAndQuoteChecks, RightsDiscountsPaymentsAndLines) {
  SaleDraft draft;
  addLine(draft, "l1", 50, 1);
  SaleScreenData data;
  data.rascunho = draft;
  SaleTotals totals;
  const auto everything =
      permissionsWith({"venda.create", "venda.gerar_link", "venda.aplicar_desconto"});
  // Each missing right gives its own message: one for creating sales and one for generating links.
  EXPECT_EQ(linkSaleRefusal({data, totals, permissionsWith({"venda.gerar_link"})}),
            QStringLiteral("Voce nao tem permissao para criar vendas."));
  EXPECT_EQ(linkSaleRefusal({data, totals, permissionsWith({"venda.create"})}),
            QStringLiteral("Voce nao tem permissao para gerar links de pagamento."));
  // A manual discount also needs the discount right, and one over the group's limit is refused
  // even with every right granted.
  totals.manual = 5;
  EXPECT_EQ(linkSaleRefusal({data, totals, permissionsWith({"venda.create", "venda.gerar_link"})}),
            QStringLiteral("Voce nao tem permissao para aplicar desconto."));
  totals.manualOverLimit = true;
  EXPECT_EQ(linkSaleRefusal({data, totals, everything}),
            QStringLiteral("O desconto excede o limite do seu grupo."));
  totals.manualOverLimit = false;
  EXPECT_EQ(linkSaleRefusal({data, totals, everything}), std::nullopt);
  // Money already taken at the counter would be charged again by the link.
  RegisteredPayment cash;
  cash.valor = 10;
  data.pagamentos.append(cash);
  EXPECT_TRUE(linkSaleRefusal({data, totals, everything}).has_value());

  // Quotes need their own right, since the create right alone is not enough, and they need at
  // least one cart line.
  EXPECT_EQ(quoteRefusal(draft, permissionsWith({"venda.create"})),
            QStringLiteral("Voce nao tem permissao para gerar cotacoes."));
  EXPECT_EQ(quoteRefusal(SaleDraft{}, everything),
            QStringLiteral("Adicione ao menos um ingresso ao carrinho."));
  EXPECT_EQ(quoteRefusal(draft, everything), std::nullopt);
}

TEST(TicketQuote, StoredLinesAndMainDay) {
  SaleDraft draft;
  // A dated line with a lote and an availability id, next to a combo line on a given day.
  auto &line = addLine(draft, "l1", 75, 2, "tipo-a", QString());
  line.loteId = QStringLiteral("lote-1");
  line.loteNome = QStringLiteral("Promo");
  line.disponibilidadeId = QStringLiteral("disp-1");
  auto &comboLine = addLine(draft, "l2", 30, 1, "tipo-b", "2026-12-20");
  comboLine.combo = ComboMarker{"g1", "combo-1", "Família", "ci-1", QrMode::Unico, 1};
  const auto items = quoteItems(draft);
  ASSERT_EQ(items.size(), 2);
  const auto first = items.at(0).toObject();
  // A stored line's name joins the ticket and lote names. A missing day or combo is stored as JSON
  // null rather than left out.
  EXPECT_EQ(first.value("nome_ingresso").toString(), "Inteira - Promo");
  EXPECT_EQ(first.value("lote_id").toString(), "lote-1");
  EXPECT_EQ(first.value("disponibilidade_id").toString(), "disp-1");
  EXPECT_TRUE(first.value("data_uso").isNull());
  EXPECT_TRUE(first.value("combo_id").isNull());
  EXPECT_EQ(first.value("quantidade").toInt(), 2);
  EXPECT_EQ(first.value("preco_unitario").toDouble(), 75.0);
  // The combo line carries the combo item id taken from its marker.
  EXPECT_EQ(items.at(1).toObject().value("combo_item_id").toString(), "ci-1");
  // The first line with a day gives the main day.
  EXPECT_EQ(mainVisitDay(draft), QStringLiteral("2026-12-20"));
  // An empty draft has no main day.
  EXPECT_EQ(mainVisitDay(SaleDraft{}), std::nullopt);
}
