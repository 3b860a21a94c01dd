/*
 * Drives the checkout price check against a fake HTTP transport: each request is answered by the
 * reply stored under its URL path, and the tests then read back what was sent, how often each path
 * was hit and which inconsistency lines reached the console. Ticket checks first read lot
 * categories, then call the ticket price function. Lodging checks call their own function
 * directly. A confirmed difference also leads to an audit call. Each test changes only the reply
 * for the path it exercises, and clears the recorded requests or console lines before checking
 * counts, so earlier calls don't count.
 */
#include "app/sales/checkout/price_check.h"
#include "backend_harness.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <map>

// The price check before an order's items are written: the backend's difference report blocks the
// sale with a message and an audit entry; a check that cannot be made lets the sale through.
using namespace velatto;
using namespace velatto::sales;
using velatto::testing::jsonReply;

namespace {

// Only the path is matched, so the query string on the lot read does not select a reply. The lot
// read is a table read; the other three are RPC calls.
const QString kLots = QStringLiteral("/rest/v1/lotes_ingresso");
const QString kTickets = QStringLiteral("/rest/v1/rpc/validar_preco_pedido");
const QString kLodging = QStringLiteral("/rest/v1/rpc/validar_preco_reservas_hospedagem");
const QString kAudit = QStringLiteral("/rest/v1/rpc/log_audit");

// QJsonDocument takes only an array or an object. Any other value goes through toObject and is
// written as an empty object.
QByteArray json(const QJsonValue &value) {
  return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                         : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// The not-found reply for the ticket price function. Its message has to reach the inconsistency
// report, as the last part of ACheckThatCannotBeMadeLetsTheSaleThroughWithOneReport checks.
backend::HttpReply missingFunction() {
  return jsonReply(
      404, R"({"code":"PGRST202","message":"Could not find the function validar_preco_pedido"})");
}

// A reply with only timedOut set, with no status or body: a request that got no answer.
backend::HttpReply noAnswer() {
  backend::HttpReply reply;
  reply.timedOut = true;
  return reply;
}

class PriceCheckTest : public ::testing::Test {
 protected:
  PriceCheckTest() {
    // The handler looks up replies_ when each request arrives, not when it is installed, so a test
    // can replace a reply after construction and later calls see it. Paths with no entry get 200
    // "{}".
    h_.transport.setHandler([this](const backend::HttpRequest &request) {
      const auto found = replies_.find(request.url.path());
      if (found != replies_.end()) return found->second;
      return jsonReply(200, "{}");  // error reports and anything else
    });
    // Lots l1 and l2 have categories; l3 has none.
    replies_[kLots] =
        jsonReply(200, json(QJsonArray{
                           QJsonObject{{"id", "l1"}, {"categoria_lote_id", "cat-a"}},
                           QJsonObject{{"id", "l2"}, {"categoria_lote_id", "cat-b"}},
                           QJsonObject{{"id", "l3"}, {"categoria_lote_id", QJsonValue()}},
                       }));
    // By default both checks answer valid with no differences, and the audit call answers null. A
    // test overrides only the reply whose failure it studies.
    replies_[kTickets] = jsonReply(200, R"({"valido":true,"divergencias":[]})");
    replies_[kLodging] = jsonReply(200, R"({"valido":true,"divergencias":[]})");
    replies_[kAudit] = jsonReply(200, "null");
  }

  // The lambda takes its arguments by value, so the coroutine frame owns copies that outlive each
  // suspension. waitFor blocks until the check finishes, and the optional is dereferenced, so
  // every case here expects a result. The default options carry module central_vendas, as
  // PriceCheckItems checks.
  PriceCheckResult tickets(QList<TicketPriceItem> items,
                           PriceCheckOptions options = salesPriceCheckOptions("tenant-1")) {
    return *QCoro::waitFor(
        [](SalesBackend backend, QList<TicketPriceItem> list,
           PriceCheckOptions opts) -> QCoro::Task<std::optional<PriceCheckResult>> {
          co_return co_await checkTicketPrices(backend, list, opts);
        }(SalesBackend::from(*h_.access), std::move(items), std::move(options)));
  }

  // Unlike tickets(), there is no default options argument: each lodging case says whether it only
  // observes.
  PriceCheckResult lodging(QList<LodgingPriceItem> items, PriceCheckOptions options) {
    return *QCoro::waitFor(
        [](SalesBackend backend, QList<LodgingPriceItem> list,
           PriceCheckOptions opts) -> QCoro::Task<std::optional<PriceCheckResult>> {
          co_return co_await checkLodgingPrices(backend, list, opts);
        }(SalesBackend::from(*h_.access), std::move(items), std::move(options)));
  }

  // Returns the body of the most recent request to the path. If none was sent, it returns an empty
  // object, whose fields then read as empty strings or zero.
  [[nodiscard]] QJsonObject sentTo(const QString &path) const {
    const auto sent = h_.transport.toPath(path);
    return sent.empty() ? QJsonObject() : QJsonDocument::fromJson(sent.back().body).object();
  }
  [[nodiscard]] int calls(const QString &path) const { return h_.transport.countPath(path); }
  // The inconsistency lines written since the last clear, e.g. "preco.validacao_indisponivel
  // {...}" (the report itself is de-duplicated; the line is written every time).
  [[nodiscard]] QStringList inconsistencies() const {
    // Keeps only console lines with the inconsistency prefix and strips that prefix, so callers
    // compare the report kind from the first character.
    QStringList out;
    for (const auto &line : h_.console.texts()) {
      if (line.startsWith(QStringLiteral("[INCONSISTÊNCIA] ")))
        out << line.mid(QStringLiteral("[INCONSISTÊNCIA] ").size());
    }
    return out;
  }

  // A null lot leaves loteId unset, and "" gives an empty day. These are the two shapes the check
  // skips before any category read.
  static TicketPriceItem item(const char *lot, const char *day, double price, int quantity = 1,
                              const char *type = "tipo-1") {
    TicketPriceItem it;
    it.tipoIngressoId = QString::fromLatin1(type);
    if (lot) it.loteId = QString::fromLatin1(lot);
    it.data = QString::fromLatin1(day);
    it.preco = price;
    it.quantidade = quantity;
    return it;
  }

  // The plan and dates are fixed. The child count comes from the ages, e.g. {4, 9} gives criancas
  // 2. promoted marks a stay with promoted nights, which the lodging check leaves out of the
  // request.
  static LodgingPriceItem stay(const char *room, double value, bool promoted = false,
                               QList<int> ages = {}) {
    LodgingPriceItem it;
    it.acomodacaoId = QString::fromLatin1(room);
    it.planoId = QStringLiteral("plano-1");
    it.checkin = QStringLiteral("2026-12-20");
    it.checkout = QStringLiteral("2026-12-22");
    it.adultos = 2;
    it.criancas = static_cast<int>(ages.size());
    it.idadesCriancas = std::move(ages);
    it.valorTotal = value;
    it.temPromocaoDiaria = promoted;
    return it;
  }

  velatto::testing::BackendHarness h_;
  std::map<QString, backend::HttpReply> replies_;
};

// Every line shares lot l1, one day and quantity 2. A set original price that differs from the
// unit price marks a hand-priced line, and combo attaches a ComboMarker.
TicketLine line(double unit, std::optional<double> original, bool combo, const char *type) {
  TicketLine l;
  l.tipoIngressoId = QString::fromLatin1(type);
  l.loteId = QStringLiteral("l1");
  l.data = QStringLiteral("2026-12-20");
  l.quantidade = 2;
  l.precoUnitario = unit;
  l.precoOriginal = original;
  if (combo) l.combo = ComboMarker{"g", "c", "Combo", "i", QrMode::PorPessoa, 1};
  return l;
}

}  // namespace

// Of the four cart lines only "a" and "d" survive. uid counts the kept items, not cart positions:
// "d" sits at cart index 3 but gets uid "1".
TEST(PriceCheckItems, OnlyLinesPricedByTheCatalogueAreCheckedNumberedInThatOrder) {
  const QList<TicketLine> cart{
      line(80, std::nullopt, false, "a"),  // catalogue price
      line(50, 80.0, false, "b"),          // priced by hand
      line(70, std::nullopt, true, "c"),   // combo line
      line(90, 90.0, false, "d"),          // overridden back to the catalogue price
  };
  const auto items = ticketPriceItems(cart);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].tipoIngressoId, "a");
  EXPECT_EQ(items[0].uid, "0");
  EXPECT_EQ(items[1].tipoIngressoId, "d");
  EXPECT_EQ(items[1].uid, "1");
  EXPECT_DOUBLE_EQ(items[1].preco, 90);
  EXPECT_EQ(items[1].quantidade, 2);
  EXPECT_EQ(items[1].loteId, "l1");

  // salesPriceCheckOptions fills the module and the tenant that the audit entries later carry.
  const auto options = salesPriceCheckOptions("t");
  EXPECT_EQ(options.modulo, "central_vendas");
  EXPECT_EQ(options.tenantId, "t");
}

TEST_F(PriceCheckTest, SendsOnlyLinesWithALotADayAndACategoryInTheirOrder) {
  // Six lines: the one without a lot, the one without a day and the one on l3, which has no
  // category, are dropped. Cart positions 0, 4 and 5 remain, in that order, with prices sent
  // unchanged, e.g. 120.5 and 99.9.
  const auto result =
      tickets({item("l2", "2026-12-21", 120.5, 3, "tipo-b"), item(nullptr, "2026-12-21", 10),
               item("l1", "", 10), item("l3", "2026-12-21", 10), item("l1", "2026-12-20", 80, 1),
               item("l2", "2026-12-22", 99.9, 2, "tipo-b")});
  EXPECT_TRUE(result.valido);
  EXPECT_TRUE(result.mensagem.isEmpty());

  // One category read for the distinct lots of the lines with a lot and a day.
  ASSERT_EQ(calls(kLots), 1);
  // Only the presence of each lot in the decoded id filter is checked, not its syntax. l3 is read
  // even though it is later dropped for having no category.
  const auto read = QUrlQuery(h_.transport.toPath(kLots).front().url);
  EXPECT_EQ(read.queryItemValue("select"), "id,categoria_lote_id");
  const QString lotFilter = read.queryItemValue("id", QUrl::FullyDecoded);
  for (const char *lot : {"l1", "l2", "l3"})
    EXPECT_TRUE(lotFilter.contains(lot)) << lotFilter.toStdString();

  // Sent items carry the category in place of the lot id and no uid. They are matched as a whole
  // array, so order and field set both matter.
  const auto sent = sentTo(kTickets);
  EXPECT_DOUBLE_EQ(sent.value("p_tolerancia").toDouble(), 0.01);
  const QJsonArray expected{QJsonObject{{"tipo_ingresso_id", "tipo-b"},
                                        {"data", "2026-12-21"},
                                        {"categoria_lote_id", "cat-b"},
                                        {"preco_unitario", 120.5},
                                        {"quantidade", 3}},
                            QJsonObject{{"tipo_ingresso_id", "tipo-1"},
                                        {"data", "2026-12-20"},
                                        {"categoria_lote_id", "cat-a"},
                                        {"preco_unitario", 80},
                                        {"quantidade", 1}},
                            QJsonObject{{"tipo_ingresso_id", "tipo-b"},
                                        {"data", "2026-12-22"},
                                        {"categoria_lote_id", "cat-b"},
                                        {"preco_unitario", 99.9},
                                        {"quantidade", 2}}};
  EXPECT_EQ(sent.value("p_itens").toArray(), expected);
  EXPECT_EQ(calls(kAudit), 0);
}

// lotReads shows when the category read happens. It is skipped when no line has both a lot and a
// day. It is made once for l3, and then nothing is sent because l3 has no category.
TEST_F(PriceCheckTest, NothingCheckableSendsNothingAndPasses) {
  struct Case {
    const char *name;
    QList<TicketPriceItem> items;
    int lotReads;
  };
  const Case cases[] = {
      {"empty cart", {}, 0},
      {"no lot or no day", {item(nullptr, "2026-12-20", 10), item("l1", "", 10)}, 0},
      {"lot without category", {item("l3", "2026-12-20", 10)}, 1},
  };
  for (const auto &c : cases) {
    // Cleared per case, so the counts below belong to this case alone.
    h_.transport.clear();
    EXPECT_TRUE(tickets(c.items).valido) << c.name;
    EXPECT_EQ(calls(kLots), c.lotReads) << c.name;
    EXPECT_EQ(calls(kTickets), 0) << c.name;
  }
}

TEST_F(PriceCheckTest, ConfirmedDifferencesBlockWithTheirMessageAndAnAuditWarning) {
  // esperado is a field the check does not read. It must still come back unchanged in the audit
  // metadata.
  const QJsonObject first{
      {"index", 0}, {"data", "2026-12-20"}, {"bar_nome", "BAR Alta Temporada"}, {"esperado", 95}};
  const QJsonObject second{{"index", 1}, {"data", "2026-12-21"}, {"bar_nome", "BAR Feriado"}};
  struct Case {
    const char *name;
    QJsonArray differences;
    QString message;
    QString description;
  };
  // One difference names its day and bar_nome in the message, two or more give only the count. The
  // audit description always carries the count of differences.
  const Case cases[] = {
      {"one stale price",
       {first},
       "O preço do ingresso para 2026-12-20 mudou (BAR Alta Temporada). Por favor confirme "
       "novamente.",
       "Preço divergente da BAR bloqueado na criação do pedido (1 item(ns))"},
      {"two stale prices",
       {first, second},
       "O preço de 2 itens foi atualizado. Por favor confirme novamente.",
       "Preço divergente da BAR bloqueado na criação do pedido (2 item(ns))"},
  };
  for (const auto &c : cases) {
    h_.transport.clear();
    // Two items are always sent, while the answer lists one or two differences. So the message and
    // the count follow the backend's list, not the item count.
    replies_[kTickets] =
        jsonReply(200, json(QJsonObject{{"valido", false}, {"divergencias", c.differences}}));
    const auto result = tickets({item("l1", "2026-12-20", 80), item("l2", "2026-12-21", 60)});
    EXPECT_FALSE(result.valido) << c.name;
    EXPECT_EQ(result.mensagem, c.message) << c.name;

    ASSERT_EQ(calls(kAudit), 1) << c.name;
    const auto audit = sentTo(kAudit);
    EXPECT_EQ(audit.value("p_action").toString(), "preco_divergente");
    EXPECT_EQ(audit.value("p_module").toString(), "central_vendas");
    EXPECT_EQ(audit.value("p_description").toString(), c.description);
    EXPECT_EQ(audit.value("p_entity_type").toString(), "pedido");
    EXPECT_TRUE(audit.value("p_entity_id").isNull());
    EXPECT_TRUE(audit.value("p_user_id").isNull());
    EXPECT_EQ(audit.value("p_tenant_id").toString(), "tenant-1");
    EXPECT_EQ(audit.value("p_severity").toString(), "warning");
    // The backend's entries are recorded as they came, fields the check does not read included.
    EXPECT_EQ(audit.value("p_metadata").toObject().value("divergencias").toArray(), c.differences)
        << c.name;
  }
}

TEST_F(PriceCheckTest, ADifferenceBlocksEvenWhenItsAuditEntryCannotBeWritten) {
  replies_[kTickets] = jsonReply(
      200, json(QJsonObject{
               {"valido", false},
               {"divergencias", QJsonArray{QJsonObject{
                                    {"index", 0}, {"data", "2026-12-20"}, {"bar_nome", "BAR"}}}}}));
  replies_[kAudit] = jsonReply(500, R"({"message":"boom"})");
  // A default-constructed PriceCheckOptions with only the tenant set. With no module given, the
  // audit entry is filed under "pedidos".
  PriceCheckOptions noModule;
  noModule.tenantId = QStringLiteral("tenant-1");
  const auto result = tickets({item("l1", "2026-12-20", 80)}, noModule);
  EXPECT_FALSE(result.valido);
  EXPECT_EQ(result.mensagem,
            "O preço do ingresso para 2026-12-20 mudou (BAR). Por favor confirme novamente.");
  EXPECT_EQ(sentTo(kAudit).value("p_module").toString(), "pedidos");
}

TEST_F(PriceCheckTest, AnAnswerWithoutDifferencesPasses) {
  // An invalid answer that names no difference cannot say what to confirm again.
  replies_[kTickets] = jsonReply(200, R"({"valido":false,"divergencias":[]})");
  EXPECT_TRUE(tickets({item("l1", "2026-12-20", 80)}).valido);
  EXPECT_EQ(calls(kAudit), 0);
}

TEST_F(PriceCheckTest, ACheckThatCannotBeMadeLetsTheSaleThroughWithOneReport) {
  struct Case {
    const char *name;
    QString failingPath;
    backend::HttpReply reply;
    QString report;  // kind and the error it carries
    int checks;
  };
  // checks is 0 when the category read fails, because the price function is never reached. The two
  // price failures come after one call.
  const Case cases[] = {
      {"category read fails", kLots, jsonReply(500, R"({"message":"db down"})"),
       "preco.lookup_categoria_falhou", 0},
      {"price function missing", kTickets, missingFunction(), "preco.validacao_indisponivel", 1},
      {"no answer", kTickets, noAnswer(), "preco.validacao_indisponivel", 1},
  };
  for (const auto &c : cases) {
    // The copy restores the default replies after each case, so the next case fails only on its
    // own path.
    const auto saved = replies_;
    replies_[c.failingPath] = c.reply;
    h_.transport.clear();
    // Cleared so exactly one inconsistency line, this case's, is counted. No failure writes an
    // audit entry.
    h_.console.clear();
    EXPECT_TRUE(tickets({item("l1", "2026-12-20", 80), item("l2", "2026-12-21", 50)}).valido)
        << c.name;
    EXPECT_EQ(calls(kTickets), c.checks) << c.name;
    const auto lines = inconsistencies();
    ASSERT_EQ(lines.size(), 1) << c.name;
    // A report line is the kind, one space, then its details, e.g. the backend's error and the
    // item count.
    EXPECT_TRUE(lines[0].startsWith(c.report + u' ')) << lines[0].toStdString();
    EXPECT_EQ(calls(kAudit), 0) << c.name;
    replies_ = saved;
  }
  // The report names the backend's error and how many items could not be checked.
  replies_[kTickets] = missingFunction();
  h_.console.clear();
  tickets({item("l1", "2026-12-20", 80), item("l2", "2026-12-21", 50)});
  const auto line = inconsistencies().value(0);
  EXPECT_TRUE(line.contains("Could not find the function validar_preco_pedido"))
      << line.toStdString();
  EXPECT_TRUE(line.contains(R"("itens":2)")) << line.toStdString();
}

TEST_F(PriceCheckTest, LodgingSendsReservationsWithoutPromotedNights) {
  PriceCheckOptions options = salesPriceCheckOptions("tenant-1");
  // The promoted suite is left out. chale-1 keeps its ages, while chale-2 with no children sends 0
  // and a null age list rather than an empty array.
  EXPECT_TRUE(lodging({stay("chale-1", 900, false, {4, 9}), stay("suite", 500, true),
                       stay("chale-2", 640.5)},
                      options)
                  .valido);
  const auto sent = sentTo(kLodging);
  EXPECT_DOUBLE_EQ(sent.value("p_tolerancia").toDouble(), 0.01);
  const QJsonArray expected{QJsonObject{{"acomodacao_id", "chale-1"},
                                        {"plano_tarifario_id", "plano-1"},
                                        {"checkin", "2026-12-20"},
                                        {"checkout", "2026-12-22"},
                                        {"num_adultos", 2},
                                        {"num_criancas", 2},
                                        {"idades_criancas", QJsonArray{4, 9}},
                                        {"valor_total", 900}},
                            QJsonObject{{"acomodacao_id", "chale-2"},
                                        {"plano_tarifario_id", "plano-1"},
                                        {"checkin", "2026-12-20"},
                                        {"checkout", "2026-12-22"},
                                        {"num_adultos", 2},
                                        {"num_criancas", 0},
                                        {"idades_criancas", QJsonValue()},
                                        {"valor_total", 640.5}}};
  EXPECT_EQ(sent.value("p_itens").toArray(), expected);

  // Only promoted stays: nothing to ask.
  h_.transport.clear();
  // With every stay promoted, nothing is left to ask, so the function is not called and the check
  // passes.
  EXPECT_TRUE(lodging({stay("suite", 500, true)}, options).valido);
  EXPECT_EQ(calls(kLodging), 0);
}

// With soObservar set, the differences make no block and no message, yet the audit entry is still
// written with the same blocking description.
TEST_F(PriceCheckTest, LodgingDifferencesBlockUnlessOnlyObserved) {
  const QJsonObject one{{"index", 0}, {"valor_esperado", 950}};
  const QJsonObject two{{"index", 1}, {"valor_esperado", 700}};
  struct Case {
    const char *name;
    QJsonArray differences;
    bool observeOnly;
    bool valid;
    QString message;
    QString description;
  };
  const Case cases[] = {
      {"one reservation",
       {one},
       false,
       false,
       "O valor da reserva mudou (tarifa atualizada). Por favor confirme novamente.",
       "Valor de reserva divergente da tarifa ativa bloqueado (1 reserva(s))"},
      {"two reservations",
       {one, two},
       false,
       false,
       "O valor de 2 reservas foi atualizado. Por favor confirme novamente.",
       "Valor de reserva divergente da tarifa ativa bloqueado (2 reserva(s))"},
      {"camping, observed only",
       {one},
       true,
       true,
       "",
       "Valor de reserva divergente da tarifa ativa bloqueado (1 reserva(s))"},
  };
  for (const auto &c : cases) {
    h_.transport.clear();
    replies_[kLodging] =
        jsonReply(200, json(QJsonObject{{"valido", false}, {"divergencias", c.differences}}));
    // Built by hand instead of with salesPriceCheckOptions, so each case can set soObservar.
    PriceCheckOptions options;
    options.tenantId = QStringLiteral("tenant-1");
    options.modulo = QStringLiteral("central_vendas");
    options.soObservar = c.observeOnly;
    const auto result = lodging({stay("chale-1", 900), stay("chale-2", 600)}, options);
    EXPECT_EQ(result.valido, c.valid) << c.name;
    EXPECT_EQ(result.mensagem, c.message) << c.name;
    ASSERT_EQ(calls(kAudit), 1) << c.name;
    const auto audit = sentTo(kAudit);
    EXPECT_EQ(audit.value("p_description").toString(), c.description) << c.name;
    EXPECT_EQ(audit.value("p_entity_type").toString(), "reserva");
    EXPECT_EQ(audit.value("p_severity").toString(), "warning");
    EXPECT_EQ(audit.value("p_module").toString(), "central_vendas");
    EXPECT_EQ(audit.value("p_metadata").toObject().value("divergencias").toArray(), c.differences);
  }
}

TEST_F(PriceCheckTest, LodgingCheckThatCannotBeMadeLetsTheSaleThrough) {
  // Only the lodging reply is overwritten each time. Each failure lets the stay through, writes
  // one report of the lodging kind with the reservation count ("reservas":1) and no audit.
  for (const auto &reply : {missingFunction(), noAnswer()}) {
    h_.console.clear();
    replies_[kLodging] = reply;
    EXPECT_TRUE(lodging({stay("chale-1", 900)}, salesPriceCheckOptions("t")).valido);
    const auto lines = inconsistencies();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("preco.validacao_hospedagem_indisponivel "));
    EXPECT_TRUE(lines[0].contains(R"("reservas":1)")) << lines[0].toStdString();
    EXPECT_EQ(calls(kAudit), 0);
  }
}
