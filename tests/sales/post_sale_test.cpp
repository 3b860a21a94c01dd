/*
 * Checks the screen shown once a sale is finished: the JSON round trip of PostSaleResult, payment
 * labels, the snapshot each kind of sale publishes, when the check-in of everyone is offered and
 * how its backend call is reported, voucher printing, and the commands that drive the view. The
 * fixture wires PostSaleView to a backend harness. Its transport answers the batch check-in path
 * with checkinReply_ and any other path with an empty object. Tests read state only through
 * snapshot, and a check-in request goes out only after show, askCheckin and confirmCheckin, in
 * that order.
 */
#include "app/sales/checkout/post_sale.h"
#include "app/sales/documents/pdf/pdf_renderer.h"
#include "app/sales/screen/post_sale_commands.h"
#include "backend_harness.h"
#include "fake_notifier.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

// The view after a finished sale: what it shows for each kind of sale, when it offers the check-in
// of everyone, and how that check-in reports a full, partial or failed run.
using namespace velatto;
using namespace velatto::sales;
using velatto::platform::ToastKind;
using velatto::testing::jsonReply;

namespace {

// The batch check-in path; the transport handler, sentCheckin and countPath all match requests on
// it.
const QString kCheckin = QStringLiteral("/rest/v1/rpc/realizar_checkin_painel_lote");

// An instant of December 2026 on the machine's own calendar.
qint64 localMs(int day, int hour, int minute = 0) {
  return QDateTime(QDate(2026, 12, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

// A voucher person with the given name and QR code and both optional fields empty; a person with
// an empty code is left out of check-in requests.
VoucherPerson person(const char *name, const char *code) {
  return VoucherPerson{QString::fromUtf8(name), std::nullopt, std::nullopt,
                       QString::fromLatin1(code)};
}

// The day is given in ISO form and the snapshot shows it as dd/MM/yyyy; the name is Passaporte
// followed by the id.
VoucherItem voucherItem(const char *id, const char *day, QList<VoucherPerson> people) {
  return VoucherItem{QString::fromLatin1(id),
                     QStringLiteral("Passaporte ") + QString::fromLatin1(id),
                     QStringLiteral("Lote 1"),
                     QString::fromLatin1(day),
                     {QStringLiteral("Apresente o QR code na entrada")},
                     std::move(people)};
}

// A counter sale of three people for today, paid in cash.
PostSaleResult counterSale() {
  PostSaleResult r;
  r.pedidoId = QStringLiteral("ped-1");
  r.numeroPedido = QStringLiteral("123");
  r.modo = QStringLiteral("imediato");
  r.valorTotal = 1234.56;
  r.clienteEmail = QStringLiteral("ana@example.com");
  r.clienteNome = QStringLiteral("Ana Souza");
  r.formaPagamento = QStringLiteral("dinheiro");
  r.operadorNome = QStringLiteral("Carlos");
  // Three people over two items, with an upper-case name, a blank one and a lower-case one, so the
  // snapshot's name cleanup and its placeholder are both exercised. All items use the fixture
  // clock's day, which makes check-in available.
  r.itens = {
      voucherItem("a", "2026-12-14", {person("MARIA DA SILVA", "QR-1"), person("  ", "QR-2")}),
      voucherItem("b", "2026-12-14", {person("joão dos santos", "QR-3")})};
  return r;
}

PostSaleResult linkSale() {
  PostSaleResult r = counterSale();
  r.modo = QStringLiteral("link");
  r.formaPagamento = QStringLiteral("link_pagamento");
  r.checkoutUrl = QStringLiteral("https://pay.test/abc");
  r.expiraEm = QStringLiteral("2026-12-15T10:00:00Z");
  // People without codes, as a link sale has before payment; the expiry above is given in UTC.
  r.itens = {voucherItem("a", "2026-12-14", {person("Maria", ""), person("Pedro", "")})};
  return r;
}

// The link's expiry (10:00 UTC) as the workstation's clock shows it.
QString localExpiry(const QString &format) {
  // Converts the UTC expiry to the local zone, so the expected validity text matches on a machine
  // in any zone.
  return QDateTime::fromString(QStringLiteral("2026-12-15T10:00:00Z"), Qt::ISODate)
      .toLocalTime()
      .toString(format);
}

// A quote has no voucher items, and its checkout URL is the quote link.
PostSaleResult quote() {
  PostSaleResult r = counterSale();
  r.modo = QStringLiteral("cotacao");
  r.formaPagamento = QStringLiteral("cotacao");
  r.checkoutUrl = QStringLiteral("https://park.test/cotacao/xyz");
  r.itens = {};
  return r;
}

class PostSaleTest : public ::testing::Test {
 protected:
  // h_ and notifier_ are declared before view_, so member initialization has both ready when the
  // view takes them.
  PostSaleTest()
      : view_(PostSaleView::Services{SalesBackend::from(*h_.access), h_.clock, notifier_}) {
    // 10:00 local time on the items' use day, which keeps check-in offered for counterSale.
    h_.clock.setNow(localMs(14, 10));
    session::PermissionState permissions;
    permissions.permissions = {QStringLiteral("checkin.view")};
    view_.setPermissions(permissions);
    view_.setTenant(QStringLiteral("tenant-1"));
    // The handler reads checkinReply_ when each request arrives, so a test can change the reply
    // between runs without rewiring the transport.
    h_.transport.setHandler([this](const backend::HttpRequest &request) {
      if (request.url.path() == kCheckin) return checkinReply_;
      return jsonReply(200, "{}");
    });
  }

  // A hidden view has a null snapshot, which toObject turns into an empty object, so these helpers
  // return empty objects rather than failing.
  QJsonObject snap() const { return view_.snapshot().toObject(); }
  QJsonObject buttons() const { return snap().value("botoes").toObject(); }
  QJsonObject tickets() const { return snap().value("ingressos").toObject(); }

  // confirmCheckin is wrapped in a coroutine lambda and run to its end with QCoro::waitFor, which
  // keeps the event loop turning while the backend answers.
  void confirm() {
    QCoro::waitFor([](PostSaleView *view) -> QCoro::Task<std::optional<bool>> {
      co_await view->confirmCheckin();
      co_return true;
    }(&view_));
  }

  // Parses the body of the last request sent to the check-in path, or returns an empty object if
  // none went out.
  [[nodiscard]] QJsonObject sentCheckin() const {
    const auto sent = h_.transport.toPath(kCheckin);
    return sent.empty() ? QJsonObject() : QJsonDocument::fromJson(sent.back().body).object();
  }

  velatto::testing::BackendHarness h_;
  FakeNotifier notifier_;
  PostSaleView view_;
  // Three successes out of three with no failures, matching counterSale's three codes.
  backend::HttpReply checkinReply_ = jsonReply(200, R"({"sucessos":3,"total":3,"falhas":0})");
};

// Turns each data row into rotulo=valor, with a trailing asterisk when it is highlighted, so rows
// compare as plain strings such as Total=R$ 1.234,56*.
QStringList labels(const QJsonArray &rows) {
  QStringList out;
  for (const auto &row : rows) {
    const auto o = row.toObject();
    out << o.value("rotulo").toString() + u'=' + o.value("valor").toString() +
               (o.value("destaque").toBool() ? QStringLiteral("*") : QString());
  }
  return out;
}

}  // namespace

// A result with every optional field set and one with the link fields cleared must both come back
// equal after passing through JSON text. A missing pedidoId is refused, and so is a modo outside
// the known kinds, such as balcao.
TEST(PostSaleResultJson, RoundTripsEveryFieldAndRefusesWhatIsNotAResult) {
  PostSaleResult full = linkSale();
  full.itens.first().pessoas.first().cpf = QStringLiteral("12345678909");
  full.itens.first().pessoas.first().dataNascimento = QStringLiteral("1990-05-01");
  full.checkinFeito = true;
  full.lodging = true;
  PostSaleResult bare = counterSale();
  bare.checkoutUrl.reset();
  bare.expiraEm.reset();
  for (const auto &result : {full, bare}) {
    // Through text, as the journal keeps it.
    const auto text = QJsonDocument(postSaleToJson(result)).toJson();
    const auto back = postSaleFromJson(QJsonDocument::fromJson(text).object());
    // On failure the error text from postSaleFromJson is printed.
    ASSERT_TRUE(back.has_value()) << back.error().toStdString();
    EXPECT_EQ(*back, result);
  }
  auto noOrder = postSaleToJson(bare);
  noOrder.remove("pedidoId");
  EXPECT_FALSE(postSaleFromJson(noOrder).has_value());
  auto oddMode = postSaleToJson(bare);
  oddMode.insert("modo", "balcao");
  EXPECT_FALSE(postSaleFromJson(oddMode).has_value());
}

// Known forms get display names; an unknown form such as boleto is returned unchanged, and an
// empty one becomes a dash.
TEST(PostSalePaymentLabel, NamesEveryFormAndKeepsUnknownOnes) {
  const std::pair<const char *, const char *> cases[] = {
      {"dinheiro", "Dinheiro"},
      {"cartao_debito", "Cartão de Débito"},
      {"cartao_credito", "Cartão de Crédito"},
      {"pix", "PIX"},
      {"cortesia", "Cortesia"},
      {"link_pagamento", "Link de pagamento"},
      {"cotacao", "Cotação (a definir)"},
      {"boleto", "boleto"},
      {"", "—"},
  };
  for (const auto &[form, label] : cases)
    EXPECT_EQ(paymentLabel(QString::fromUtf8(form)), QString::fromUtf8(label)) << form;
}

// The snapshot is null before show and after hide. A counter sale shows back-to-panel and order
// links, a voucher button ready to use, and check-in offered for the three people counted across
// both items. Names are title-cased with connectives kept lower-case, and a blank name becomes a
// dash.
TEST_F(PostSaleTest, HiddenViewIsNullAndACounterSaleShowsItsCodes) {
  EXPECT_TRUE(view_.snapshot().isNull());
  view_.show(counterSale());
  const auto s = snap();
  EXPECT_EQ(s.value("modo").toString(), "imediato");
  EXPECT_EQ(s.value("voltar").toObject(), (QJsonObject{{"rotulo", "Voltar ao Painel"},
                                                       {"rotuloCurto", "Voltar"},
                                                       {"caminho", "/painel"}}));
  EXPECT_EQ(s.value("cabecalho").toObject(), (QJsonObject{{"kicker", "Cobrança no balcão"},
                                                          {"titulo", "Pedido #123"},
                                                          {"cliente", "Ana Souza"},
                                                          {"pagamento", "Dinheiro"},
                                                          {"prefixoTotal", ""},
                                                          {"total", "R$ 1.234,56"}}));
  const auto b = buttons();
  EXPECT_EQ(
      b.value("comprovante").toObject(),
      (QJsonObject{{"rotulo", "Baixar Comprovante"}, {"habilitado", true}, {"gerando", false}}));
  EXPECT_EQ(b.value("checkin").toObject().value("rotulo").toString(), "Check-in de todos (3)");
  EXPECT_FALSE(b.value("checkinFeito").toBool());
  EXPECT_EQ(b.value("verPedido").toObject(),
            (QJsonObject{{"rotulo", "Ver pedido"}, {"caminho", "/painel/pedidos/ped-1"}}));
  EXPECT_TRUE(s.value("link").isNull());
  EXPECT_TRUE(s.value("checkinDialogo").isNull());
  EXPECT_EQ(
      labels(s.value("dados").toObject().value("linhas").toArray()),
      (QStringList{"Cliente=Ana Souza", "Email=ana@example.com", "Operador=Carlos",
                   "Forma de pagamento=Dinheiro", "Modo=Venda Balcão", "Total=R$ 1.234,56*"}));

  const auto t = tickets();
  EXPECT_EQ(t.value("titulo").toString(), "Ingressos (3)");
  EXPECT_EQ(t.value("texto").toString(),
            "QR codes gerados para cada pessoa. Use \"Baixar Comprovante\" para imprimir em PDF "
            "com a logo da sua empresa.");
  EXPECT_TRUE(t.value("aguardando").isNull());
  EXPECT_TRUE(t.value("semItensTexto").isNull());
  const auto items = t.value("itens").toArray();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].toObject(),
            (QJsonObject{
                {"nome", "Passaporte a"},
                {"dia", "14/12/2026"},
                {"pessoas", QJsonArray{QJsonObject{{"nome", "Maria da Silva"}, {"codigo", "QR-1"}},
                                       QJsonObject{{"nome", "—"}, {"codigo", "QR-2"}}}}}));
  EXPECT_EQ(items[1].toObject().value("pessoas").toArray()[0].toObject().value("nome").toString(),
            "João dos Santos");

  view_.hide();
  EXPECT_TRUE(view_.snapshot().isNull());
}

// Each case compares the header without cliente and total, the data rows, the link card, the
// tickets card without its itens, and whether a voucher button exists. Link sales add a status row
// and a link card with local validity. Lodging swaps Ingressos for Reservas and QR codes for
// vouchers. A free link drops the QR-code clause and notes the empty list. A quote has no payment,
// a from-prefix, no tickets card and no voucher button.
TEST_F(PostSaleTest, EachKindOfSaleHasItsOwnTexts) {
  PostSaleResult courtesy = counterSale();
  courtesy.modo = QStringLiteral("cortesia");
  courtesy.formaPagamento = QStringLiteral("cortesia");
  courtesy.valorTotal = 0;
  courtesy.clienteNome.clear();
  courtesy.operadorNome.clear();

  PostSaleResult lodgingLink = linkSale();
  lodgingLink.lodging = true;

  // A link whose discounts made it free: the codes exist, but no voucher items came back.
  PostSaleResult freeLink = linkSale();
  freeLink.valorTotal = 0;
  freeLink.itens = {};

  struct Case {
    const char *name;
    PostSaleResult result;
    QJsonObject header;  // kicker, titulo, pagamento, prefixoTotal
    QStringList rows;
    QJsonValue link;
    QJsonValue tickets;  // titulo, texto, aguardando, semItensTexto (itens left out)
    bool voucherButton;
  };
  const Case cases[] = {
      {"courtesy",
       courtesy,
       {{"kicker", "Cortesia emitida"},
        {"titulo", "Pedido #123"},
        {"pagamento", "Cortesia"},
        {"prefixoTotal", ""}},
       {"Cliente=—", "Email=ana@example.com", "Operador=—", "Forma de pagamento=Cortesia",
        "Modo=Cortesia", "Total=R$ 0,00*"},
       QJsonValue(),
       QJsonObject{{"titulo", "Ingressos (3)"},
                   {"texto",
                    "QR codes gerados para cada pessoa. Use \"Baixar Comprovante\" para "
                    "imprimir em PDF com a logo da sua empresa."},
                   {"aguardando", QJsonValue()},
                   {"semItensTexto", QJsonValue()}},
       true},
      {"payment link",
       linkSale(),
       {{"kicker", "Link de pagamento enviado"},
        {"titulo", "Pedido #123"},
        {"pagamento", "Link de pagamento"},
        {"prefixoTotal", ""}},
       {"Cliente=Ana Souza", "Email=ana@example.com", "Operador=Carlos",
        "Forma de pagamento=Link de pagamento", "Modo=Link de Pagamento", "Total=R$ 1.234,56*",
        "Status=Aguardando pagamento"},
       QJsonObject{{"titulo", "Link de pagamento"},
                   {"texto",
                    "Envie este link para o cliente concluir o pagamento — os QR codes "
                    "são gerados após a confirmação."},
                   {"url", "https://pay.test/abc"},
                   {"validade", "Válido até " + localExpiry("dd/MM/yyyy 'às' HH:mm")}},
       QJsonObject{{"titulo", "Ingressos (2)"},
                   {"texto", "Emitidos automaticamente após a confirmação do pagamento."},
                   {"aguardando", QJsonObject{{"titulo", "Aguardando pagamento"},
                                              {"texto",
                                               "Os QR codes serão gerados automaticamente "
                                               "assim que o pagamento for confirmado."}}},
                   {"semItensTexto", QJsonValue()}},
       false},
      {"lodging link",
       lodgingLink,
       {{"kicker", "Link de pagamento enviado"},
        {"titulo", "Pedido #123"},
        {"pagamento", "Link de pagamento"},
        {"prefixoTotal", ""}},
       {"Cliente=Ana Souza", "Email=ana@example.com", "Operador=Carlos",
        "Forma de pagamento=Link de pagamento", "Modo=Link de Pagamento", "Total=R$ 1.234,56*",
        "Status=Aguardando pagamento"},
       QJsonObject{{"titulo", "Link de pagamento"},
                   {"texto",
                    "Envie este link para o cliente concluir o pagamento — os QR codes "
                    "são gerados após a confirmação."},
                   {"url", "https://pay.test/abc"},
                   {"validade", "Válido até " + localExpiry("dd/MM/yyyy 'às' HH:mm")}},
       QJsonObject{{"titulo", "Reservas (2)"},
                   {"texto", "Emitidos automaticamente após a confirmação do pagamento."},
                   {"aguardando", QJsonObject{{"titulo", "Aguardando pagamento"},
                                              {"texto",
                                               "Os vouchers serão gerados automaticamente "
                                               "assim que o pagamento for confirmado."}}},
                   {"semItensTexto", QJsonValue()}},
       false},
      {"free link",
       freeLink,
       {{"kicker", "Link de pagamento enviado"},
        {"titulo", "Pedido #123"},
        {"pagamento", "Link de pagamento"},
        {"prefixoTotal", ""}},
       {"Cliente=Ana Souza", "Email=ana@example.com", "Operador=Carlos",
        "Forma de pagamento=Link de pagamento", "Modo=Link de Pagamento", "Total=R$ 0,00*",
        "Status=Aguardando pagamento"},
       QJsonObject{{"titulo", "Link de pagamento"},
                   {"texto", "Envie este link para o cliente concluir o pagamento."},
                   {"url", "https://pay.test/abc"},
                   {"validade", "Válido até " + localExpiry("dd/MM/yyyy 'às' HH:mm")}},
       QJsonObject{{"titulo", "Ingressos (0)"},
                   {"texto",
                    "QR codes gerados para cada pessoa. Use \"Baixar Comprovante\" para "
                    "imprimir em PDF com a logo da sua empresa."},
                   {"aguardando", QJsonValue()},
                   {"semItensTexto",
                    "Os ingressos serão emitidos quando o pagamento do link for confirmado."}},
       true},
      {"quote",
       quote(),
       {{"kicker", "Cotação gerada"},
        {"titulo", "Cotação #123"},
        {"pagamento", QJsonValue()},
        {"prefixoTotal", "a partir de "}},
       {"Cliente=Ana Souza", "Email=ana@example.com", "Operador=Carlos", "Modo=Cotação",
        "A partir de=R$ 1.234,56*", "Status=Aguardando cliente escolher"},
       QJsonObject{{"titulo", "Link da cotação"},
                   {"texto",
                    "Envie ao cliente. Ele escolhe uma acomodação e clica em Reservar "
                    "Agora — só aí o pedido é criado."},
                   {"url", "https://park.test/cotacao/xyz"}},
       QJsonValue(),
       false},
  };
  for (const auto &c : cases) {
    view_.show(c.result);
    const auto s = snap();
    auto header = s.value("cabecalho").toObject();
    // Dropped because the expected headers leave them out; the counter-sale test checks them.
    for (const auto *key : {"cliente", "total"}) header.remove(QLatin1String(key));
    EXPECT_EQ(header, c.header) << c.name;
    EXPECT_EQ(labels(s.value("dados").toObject().value("linhas").toArray()), c.rows) << c.name;
    EXPECT_EQ(s.value("link"), c.link) << c.name;
    auto card = s.value("ingressos");
    // Only an object card has itens to strip; the quote's card is null and is compared as it is.
    if (card.isObject()) {
      auto object = card.toObject();
      object.remove("itens");
      card = object;
    }
    EXPECT_EQ(card, c.tickets) << c.name;
    EXPECT_EQ(buttons().value("comprovante").isObject(), c.voucherButton) << c.name;
  }
  // A quote's view link points to the quote page, and a free link keeps its voucher button but
  // disabled.
  view_.show(quote());
  EXPECT_EQ(buttons().value("verPedido").toObject(),
            (QJsonObject{{"rotulo", "Ver cotação"}, {"caminho", "/painel/cotacoes/ped-1"}}));
  view_.show(freeLink);
  EXPECT_FALSE(buttons().value("comprovante").toObject().value("habilitado").toBool());
}

// Check-in of everyone is offered only with checkin.view or administrator rights, when every item
// is used today, at least one person is present, check-in is not yet done, codes are issued, and
// any courtesy totals zero. One item dated tomorrow is enough to withhold it. The loop requires
// four answers to agree: checkinOffered, the button, askCheckin and the open dialog.
TEST_F(PostSaleTest, CheckinIsOfferedOnlyForTodaysCodesToSomeoneWithThePermission) {
  PostSaleResult tomorrow = counterSale();
  tomorrow.itens[1].dataUso = QStringLiteral("2026-12-15");
  PostSaleResult nobody = counterSale();
  for (auto &item : nobody.itens) item.pessoas.clear();
  PostSaleResult done = counterSale();
  done.checkinFeito = true;
  PostSaleResult freeCourtesy = counterSale();
  freeCourtesy.modo = QStringLiteral("cortesia");
  freeCourtesy.valorTotal = 0;
  PostSaleResult paidCourtesy = freeCourtesy;
  paidCourtesy.valorTotal = 10;

  session::PermissionState none;
  session::PermissionState checkin;
  checkin.permissions = {QStringLiteral("checkin.view")};
  struct Case {
    const char *name;
    PostSaleResult result;
    session::PermissionState permissions;
    bool offered;
  };
  const Case cases[] = {
      {"counter sale for today", counterSale(), checkin, true},
      {"free courtesy", freeCourtesy, checkin, true},
      {"administrator", counterSale(), session::PermissionState::administrator(), true},
      {"one item tomorrow", tomorrow, checkin, false},
      {"no participants", nobody, checkin, false},
      {"already checked in", done, checkin, false},
      {"codes not issued yet", linkSale(), checkin, false},
      {"courtesy with a total", paidCourtesy, checkin, false},
      {"without the permission", counterSale(), none, false},
  };
  for (const auto &c : cases) {
    // Permissions are set before show so that the snapshot is built with them.
    view_.setPermissions(c.permissions);
    view_.show(c.result);
    EXPECT_EQ(view_.checkinOffered(), c.offered) << c.name;
    EXPECT_EQ(buttons().value("checkin").isObject(), c.offered) << c.name;
    EXPECT_EQ(view_.askCheckin(), c.offered) << c.name;
    EXPECT_EQ(snap().value("checkinDialogo").isObject(), c.offered) << c.name;
  }
}

// 23:30 local on the use day is already the next day in UTC, yet check-in stays offered; 00:30 on
// the next local day withdraws it, so today is the local calendar day.
TEST_F(PostSaleTest, TodayIsTheLocalCalendarDay) {
  // Late evening in São Paulo is already the next day in UTC.
  const QByteArray saved = qgetenv("TZ");
  qputenv("TZ", "America/Sao_Paulo");
  // tzset makes the C library pick up the new TZ, so localMs below converts in that zone.
  tzset();
  h_.clock.setNow(localMs(14, 23, 30));
  view_.show(counterSale());
  EXPECT_TRUE(view_.checkinOffered());
  // No new show is needed, because checkinOffered reads the clock at each call.
  h_.clock.setNow(localMs(15, 0, 30));
  EXPECT_FALSE(view_.checkinOffered());
  // The previous TZ is restored, or unset if there was none, and tzset reloads it so later tests
  // run in the machine's own zone.
  if (saved.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", saved);
  }
  tzset();
}

// One person gets the singular title and three get the plural. During the deferred request the
// confirm label changes and executando turns true. The request carries every code, in item and
// person order, together with the tenant.
TEST_F(PostSaleTest, ConfirmationDialogNamesThePeopleAndRunsWithItsButtonsLocked) {
  PostSaleResult single = counterSale();
  single.itens = {voucherItem("a", "2026-12-14", {person("Ana", "QR-1")})};
  view_.show(single);
  ASSERT_TRUE(view_.askCheckin());
  EXPECT_EQ(snap().value("checkinDialogo").toObject().value("titulo").toString(),
            "Confirmar check-in de 1 pessoa?");

  view_.show(counterSale());
  ASSERT_TRUE(view_.askCheckin());
  EXPECT_EQ(snap().value("checkinDialogo").toObject(),
            (QJsonObject{{"titulo", "Confirmar check-in de 3 pessoas?"},
                         {"texto",
                          "Todos os ingressos deste pedido serão marcados como usados. "
                          "Não é reversível pelo mesmo botão (é possível reverter "
                          "individualmente na página do pedido)."},
                         {"cancelar", "Cancelar"},
                         {"confirmar", "Sim, fazer check-in"},
                         {"executando", false}}));

  // While the backend works the dialog shows it and cannot be dismissed.
  h_.transport.deferred = true;
  QJsonObject during;
  bool cancelWhileRunning = true;
  // Records the dialog only on changes that fire while the check-in runs, and tries cancelCheckin
  // at that moment to show that it refuses.
  QObject::connect(&view_, &PostSaleView::changed, &view_, [&] {
    if (!view_.checkinRunning()) return;
    during = snap().value("checkinDialogo").toObject();
    cancelWhileRunning = view_.cancelCheckin();
  });
  confirm();
  EXPECT_EQ(during.value("confirmar").toString(), "Fazendo check-in...");
  EXPECT_TRUE(during.value("executando").toBool());
  EXPECT_FALSE(cancelWhileRunning);

  EXPECT_EQ(sentCheckin(), (QJsonObject{{"p_qr_codes", QJsonArray{"QR-1", "QR-2", "QR-3"}},
                                        {"p_tenant_id", "tenant-1"}}));
}

// four adds a fourth code and a person without one, who is not sent, so every run posts four
// codes. Zero failures report success using sucessos as the count, even for an empty answer. Any
// failure reports a partial check-in, with missing counts read as 0 and the total taken as the
// four codes sent. An HTTP error reports the body's message or a fixed text, leaves the sale not
// checked in and keeps the dialog open.
TEST_F(PostSaleTest, CheckinOutcomesAreReportedAsTheyHappened) {
  PostSaleResult four = counterSale();
  four.itens[1].pessoas.append(person("Lia", "QR-4"));
  four.itens[0].pessoas.append(person("Sem código", ""));  // not sent
  struct Case {
    const char *name;
    backend::HttpReply reply;
    ToastKind kind;
    QString text;
    bool done;
  };
  const Case cases[] = {
      {"all admitted", jsonReply(200, R"({"sucessos":4,"total":4,"falhas":0})"), ToastKind::Success,
       "Check-in de 4 pessoa(s) realizado!", true},
      {"one of four fails", jsonReply(200, R"({"sucessos":3,"total":4,"falhas":1})"),
       ToastKind::Warning, "Check-in parcial: 3/4 sucesso, 1 falha(s).", true},
      {"counts missing", jsonReply(200, R"({"falhas":2})"), ToastKind::Warning,
       "Check-in parcial: 0/4 sucesso, 2 falha(s).", true},
      {"empty answer", jsonReply(200, "{}"), ToastKind::Success,
       "Check-in de 0 pessoa(s) realizado!", true},
      {"refused", jsonReply(400, R"({"message":"QR code já utilizado"})"), ToastKind::Error,
       "QR code já utilizado", false},
      {"refused without a message", jsonReply(500, "{}"), ToastKind::Error,
       "Erro ao fazer check-in em massa", false},
  };
  for (const auto &c : cases) {
    notifier_.toasts.clear();
    // Clearing toasts and requests makes last() and sentCheckin refer to this run only.
    h_.transport.clear();
    checkinReply_ = c.reply;
    // Showing the result again starts from a sale not checked in, so askCheckin succeeds after a
    // previous case finished.
    view_.show(four);
    ASSERT_TRUE(view_.askCheckin()) << c.name;
    confirm();
    EXPECT_EQ(sentCheckin().value("p_qr_codes").toArray().size(), 4) << c.name;
    ASSERT_FALSE(notifier_.toasts.isEmpty()) << c.name;
    EXPECT_EQ(notifier_.toasts.last().kind, c.kind) << c.name;
    EXPECT_EQ(notifier_.toasts.last().text, c.text) << c.name;
    EXPECT_EQ(view_.result()->checkinFeito, c.done) << c.name;
    EXPECT_EQ(buttons().value("checkinFeito").toBool(), c.done) << c.name;
    // Done: the dialog closes and the offer goes. Failed: the dialog stays for another try.
    EXPECT_EQ(snap().value("checkinDialogo").isObject(), !c.done) << c.name;
    EXPECT_EQ(buttons().value("checkin").isObject(), !c.done) << c.name;
    if (!c.done) {
      EXPECT_EQ(snap().value("checkinDialogo").toObject().value("confirmar").toString(),
                "Sim, fazer check-in");
    }
  }
}

// confirmCheckin checks again before sending. Losing the permission after the dialog opened sends
// nothing and closes the dialog. People with no codes at all give an error toast and no request.
// An answer that arrives after another order is shown leaves the new result untouched and
// announces nothing.
TEST_F(PostSaleTest, ConfirmingChecksAgainWhatTheDialogWasOpenedFor) {
  view_.show(counterSale());
  ASSERT_TRUE(view_.askCheckin());
  view_.setPermissions(session::PermissionState{});
  confirm();
  EXPECT_EQ(h_.transport.countPath(kCheckin), 0);
  EXPECT_FALSE(view_.checkinDialogOpen());
  EXPECT_FALSE(view_.result()->checkinFeito);

  // No codes at all among the people.
  PostSaleResult blank = counterSale();
  for (auto &item : blank.itens)
    for (auto &p : item.pessoas) p.qrCode.clear();
  view_.setPermissions(session::PermissionState::administrator());
  view_.show(blank);
  ASSERT_TRUE(view_.askCheckin());
  confirm();
  EXPECT_EQ(h_.transport.countPath(kCheckin), 0);
  EXPECT_EQ(notifier_.texts(ToastKind::Error), QStringList{"Pedido sem QR codes para check-in."});
  EXPECT_FALSE(view_.result()->checkinFeito);

  // A check-in answer that arrives after the view moved on to another sale changes nothing.
  view_.show(counterSale());
  ASSERT_TRUE(view_.askCheckin());
  h_.transport.deferred = true;
  // Started but not awaited: with the transport deferred, the request stays open while a different
  // order replaces the one it was sent for.
  auto running = view_.confirmCheckin();
  PostSaleResult next = counterSale();
  next.pedidoId = QStringLiteral("ped-2");
  view_.show(next);
  QCoro::waitFor(std::move(running));
  EXPECT_FALSE(view_.result()->checkinFeito);
  EXPECT_TRUE(notifier_.texts(ToastKind::Success).isEmpty());
}

// Printing with no voucher items, or with items that have no people, gives exactly one error
// toast.
TEST_F(PostSaleTest, VoucherNeedsPeopleToPrint) {
  PostSaleResult noItems = counterSale();
  noItems.itens.clear();
  PostSaleResult nobody = counterSale();
  for (auto &item : nobody.itens) item.pessoas.clear();
  const QString missing =
      QStringLiteral("Não há ingressos para imprimir (cobrança pendente ou cortesia sem pessoas).");
  struct Case {
    const char *name;
    PostSaleResult result;
    ToastKind kind;
    QString text;
  };
  const Case cases[] = {
      {"no voucher items", noItems, ToastKind::Error, missing},
      {"items without people", nobody, ToastKind::Error, missing},
  };
  for (const auto &c : cases) {
    notifier_.toasts.clear();
    view_.show(c.result);
    QCoro::waitFor(view_.voucher());
    ASSERT_EQ(notifier_.toasts.size(), 1) << c.name;
    EXPECT_EQ(notifier_.toasts[0].kind, c.kind) << c.name;
    EXPECT_EQ(notifier_.toasts[0].text, c.text) << c.name;
  }
}

// A separate view gets a PDF renderer and a download folder inside a temporary directory, which
// the fixture's view_ lacks. While generating, the button reports gerando and is disabled, and the
// flag goes true then false. Success gives two toasts, the first naming a file built from the
// order number and use day, and the file appears in a subfolder of the downloads.
TEST_F(PostSaleTest, BaixarComprovanteSavesTheVoucherAndSaysSo) {
  documents::PdfRenderer renderer;
  QTemporaryDir home;
  platform::DownloadFolder downloads(home.path());
  PostSaleView view(PostSaleView::Services{SalesBackend::from(*h_.access), h_.clock, notifier_,
                                           &renderer, &downloads});
  view.setBranding(QStringLiteral("Parque Demo"), QString());
  view.show(counterSale());
  QList<bool> generating;
  // Records gerando on each change and checks that a generating button is never enabled.
  QObject::connect(&view, &PostSaleView::changed, [&] {
    const auto button = view.snapshot().toObject().value("botoes").toObject().value("comprovante");
    generating << button.toObject().value("gerando").toBool();
    if (button.toObject().value("gerando").toBool()) {
      EXPECT_FALSE(button.toObject().value("habilitado").toBool());
    }
  });
  QCoro::waitFor(view.voucher());
  EXPECT_EQ(generating, (QList<bool>{true, false}));
  ASSERT_EQ(notifier_.toasts.size(), 2);
  EXPECT_EQ(notifier_.toasts[0].text, QStringLiteral("Voucher gerado com sucesso!"));
  EXPECT_EQ(notifier_.toasts[0].description, QStringLiteral("Arquivo: Voucher_123_2026-12-14.pdf"));
  EXPECT_EQ(notifier_.toasts[1].kind, ToastKind::Success);
  EXPECT_EQ(notifier_.toasts[1].text, QStringLiteral("Comprovante gerado"));
  EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("Velatto/Voucher_123_2026-12-14.pdf"))));

  // Without a renderer the failure is told, and "Comprovante gerado" does not follow.
  notifier_.toasts.clear();
  view_.show(counterSale());
  QCoro::waitFor(view_.voucher());
  ASSERT_EQ(notifier_.toasts.size(), 1);
  EXPECT_EQ(notifier_.toasts[0].text, QStringLiteral("Erro ao gerar voucher"));
}

// The registry publishes each change of the view under the postSale topic. With nothing shown,
// snapshot answers null and every action is refused with code recusado. Confirming needs an open
// dialog and the permission at that moment; a refused confirm closes the dialog without sending a
// request. Once check-in is done, asking fails. newSale emits newSaleRequested once, publishes
// null and hides the view.
TEST_F(PostSaleTest, CommandsDriveTheViewAndEveryChangeIsPublished) {
  platform::CommandRegistry registry;
  registerPostSaleCommands(registry, view_);
  QList<QJsonValue> published;
  QObject::connect(&registry, &platform::CommandRegistry::event,
                   [&](const QString &topic, const QJsonValue &payload) {
                     if (topic == u"postSale") published.append(payload);
                   });
  int newSales = 0;
  QObject::connect(&view_, &PostSaleView::newSaleRequested, [&] { ++newSales; });
  // Runs invoke to completion and dereferences the optional that waitFor returns; the inner result
  // offers has_value, value and error().code.
  const auto call = [&registry](const char *name) {
    return *QCoro::waitFor([](platform::CommandRegistry *r,
                              QString n) -> QCoro::Task<std::optional<platform::CommandResult>> {
      co_return co_await r->invoke(n, {});
    }(&registry, QString::fromLatin1(name)));
  };

  // Nothing showing: null, and the actions are refused.
  EXPECT_TRUE(call("postSale.snapshot")->isNull());
  for (const char *name : {"postSale.voucher", "postSale.checkinAsk", "postSale.checkinCancel",
                           "postSale.checkinConfirm", "postSale.newSale"}) {
    const auto answer = call(name);
    ASSERT_FALSE(answer.has_value()) << name;
    EXPECT_EQ(answer.error().code, "recusado") << name;
  }

  view_.show(counterSale());
  ASSERT_FALSE(published.isEmpty());
  EXPECT_EQ(published.last(), view_.snapshot());
  EXPECT_EQ(call("postSale.snapshot").value(), view_.snapshot());
  ASSERT_TRUE(call("postSale.checkinAsk").has_value());
  EXPECT_TRUE(published.last().toObject().value("checkinDialogo").isObject());
  ASSERT_TRUE(call("postSale.checkinCancel").has_value());
  EXPECT_TRUE(published.last().toObject().value("checkinDialogo").isNull());
  EXPECT_FALSE(call("postSale.checkinConfirm").has_value());  // no dialog open

  // The permission is checked again when confirming, whatever the dialog showed.
  ASSERT_TRUE(call("postSale.checkinAsk").has_value());
  view_.setPermissions(session::PermissionState{});
  EXPECT_FALSE(call("postSale.checkinConfirm").has_value());
  EXPECT_TRUE(published.last().toObject().value("checkinDialogo").isNull());
  EXPECT_EQ(h_.transport.countPath(kCheckin), 0);

  view_.setPermissions(session::PermissionState::administrator());
  ASSERT_TRUE(call("postSale.checkinAsk").has_value());
  ASSERT_TRUE(call("postSale.checkinConfirm").has_value());
  EXPECT_TRUE(
      published.last().toObject().value("botoes").toObject().value("checkinFeito").toBool());
  EXPECT_FALSE(call("postSale.checkinAsk").has_value());  // made: no longer offered

  ASSERT_TRUE(call("postSale.newSale").has_value());
  EXPECT_EQ(newSales, 1);
  EXPECT_TRUE(published.last().isNull());
  EXPECT_FALSE(view_.visible());
}
