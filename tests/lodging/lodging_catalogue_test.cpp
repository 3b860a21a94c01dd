/*
 * Tests LodgingCatalogue, CampingCatalogue and LodgingOffers against a BackendHarness whose
 * transport handler is answered by LodgingRows, a scripted set of REST tables and RPC results. A
 * test edits rows before open(), which sets the tenant and pumps the event loop until loading and
 * the stay read are done. Later edits to rows only reach the catalogue through setStay or reload,
 * because each of those issues new requests. Requests are checked through the transport's log
 * (queryOf, countPath) and messages shown to the user through FakeNotifier. The clock is fixed at
 * 2025-01-05 10:00, and only one test moves it.
 */
#include "app/lodging/lodging_catalogue.h"
#include "app/lodging/camping_catalogue.h"
#include "app/lodging/lodging_offers.h"
#include "backend_harness.h"
#include "fake_notifier.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSet>
#include <QUrlQuery>

#include <ctime>

using namespace velatto;
using namespace velatto::lodging;
using namespace velatto::testing;
using velatto::backend::HttpReply;
using velatto::backend::HttpRequest;

namespace {

// A fixed tenant id, passed to setTenant and to the offer checks.
const QString kTenant = QStringLiteral("11111111-1111-4111-8111-111111111111");

// Compact JSON body. A QJsonArray stays an array, and any non-array value is encoded as an object,
// so a value that is not an object becomes "{}".
QByteArray json(const QJsonValue &value) {
  return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                         : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// A tenant's lodging rows behind the scripted transport: one standard room (10 units) with a plan
// at R$ 200 a night for two, a BAR set-up whose level moves from A to B at 5 units sold (R$ 300),
// the units left and sold per night; any table or function named in `failing` answers 500.
struct LodgingRows {
  QHash<QString, QJsonArray> tables;
  // Used only when the request asks for an exact count. The answer then carries its number in
  // Content-Range rather than as rows.
  QHash<QString, int> counts;  // count-only answers by table
  QJsonArray units;
  QJsonArray sold;
  // Both modules are enabled by default; the offers test replaces this list case by case.
  QJsonArray modules{QJsonObject{{"slug", "hospedagem"}}, QJsonObject{{"slug", "camping"}}};
  QSet<QString> failing;

  LodgingRows() {
    // A null QJsonValue, so these columns come back as JSON null rather than being left out.
    const QJsonValue none;
    tables["tipos_acomodacao"] = {QJsonObject{{"id", "std"},
                                              {"nome", "Suíte"},
                                              {"modalidade", "hospedagem"},
                                              {"max_adultos", 2},
                                              {"max_criancas", 1},
                                              {"max_ocupacao_total", 3},
                                              {"quantidade_unidades", 10},
                                              {"ordem", 1}}};
    // Both images are marked principal. The first test expects the first one read (1.png), so the
    // catalogue must keep the earlier one.
    tables["imagens_acomodacao"] = {
        QJsonObject{{"acomodacao_id", "std"}, {"url", "https://img/1.png"}, {"is_principal", true}},
        QJsonObject{
            {"acomodacao_id", "std"}, {"url", "https://img/2.png"}, {"is_principal", true}}};
    // 10 % tax and a 5 % Pix discount. The reservation item test traces these from a R$ 400 stay.
    tables["planos_tarifarios"] = {QJsonObject{{"id", "flex"},
                                               {"nome", "Flexível"},
                                               {"forma_pagamento", "ambos"},
                                               {"taxa_imposto_percentual", 10},
                                               {"desconto_pix_ativo", true},
                                               {"desconto_pix_percentual", 5}}};
    // The price of 200 is keyed by number of people ("2"), with no season and no weekday limit, so
    // it applies on any night.
    tables["tarifas"] = {QJsonObject{{"plano_tarifario_id", "flex"},
                                     {"acomodacao_id", "std"},
                                     {"temporada_id", none},
                                     {"dias_semana", none},
                                     {"valores_pessoas", QJsonObject{{"2", 200}}}}};
    // The season starts on the 30th. The BAR levels only apply to nights from that date on.
    tables["temporadas"] = {QJsonObject{{"id", "alta"},
                                        {"nome", "Alta"},
                                        {"data_inicio", "2025-01-30"},
                                        {"data_fim", "2025-02-28"},
                                        {"prioridade", 1}}};
    tables["hospedagem_bar_config"] = {QJsonObject{{"id", "cfg"}, {"plano_tarifario_id", "flex"}}};
    tables["hospedagem_bar_nivel"] = {
        QJsonObject{{"id", "A"}, {"bar_config_id", "cfg"}, {"nome", "A"}, {"ordem", 1}},
        QJsonObject{{"id", "B"}, {"bar_config_id", "cfg"}, {"nome", "B"}, {"ordem", 2}}};
    tables["hospedagem_temporada_bar"] = {QJsonObject{
        {"id", "sb"}, {"temporada_id", "alta"}, {"bar_config_id", "cfg"}, {"bar_inicial_id", "A"}}};
    tables["hospedagem_bar_progressao"] = {QJsonObject{{"temporada_bar_id", "sb"},
                                                       {"bar_origem_id", "A"},
                                                       {"bar_destino_id", "B"},
                                                       {"trigger_quantidade", 5}}};
    tables["hospedagem_bar_tarifa"] = {QJsonObject{{"bar_nivel_id", "A"},
                                                   {"acomodacao_id", "std"},
                                                   {"valores_pessoas", QJsonObject{{"2", 250}}}},
                                       QJsonObject{{"bar_nivel_id", "B"},
                                                   {"acomodacao_id", "std"},
                                                   {"valores_pessoas", QJsonObject{{"2", 300}}}}};
    // A single sale window with no room type, open for the whole of 2025.
    tables["janelas_venda_acomodacao"] = {QJsonObject{
        {"acomodacao_id", none}, {"data_inicio", "2025-01-01"}, {"data_fim", "2025-12-31"}}};
    tables["promocoes"] = {};
  }

  // The route is chosen in this order: a failing name first, matched against the last path segment
  // so it works for tables and RPCs alike; then the two scripted RPCs; then any other RPC, which
  // answers null; then availability; then count-only answers; then table rows. A table with no
  // rows set answers "[]".
  HttpReply answer(const HttpRequest &request) {
    const QString path = request.url.path();
    const QString name = path.section(u'/', -1);
    if (failing.contains(name)) return jsonReply(500, R"({"code":"XX000","message":"falhou"})");
    if (path == u"/rest/v1/rpc/get_modulos_tenant") return jsonReply(200, json(modules));
    if (path == u"/rest/v1/rpc/get_vendidos_periodo_tenant") return jsonReply(200, json(sold));
    if (path.startsWith(u"/rest/v1/rpc/")) return jsonReply(200, "null");
    if (name == u"disponibilidade_acomodacao") return jsonReply(200, json(units));
    // Takes the count path only when count=exact is asked for and a count is set for that table.
    // Otherwise the request falls through to the table rows.
    if (request.header("Prefer").value_or(QByteArray()).contains("count=exact") &&
        counts.contains(name))
      return jsonReply(200, "[]",
                       {{"Content-Range", "*/" + QByteArray::number(counts.value(name))}});
    return jsonReply(200, json(tables.value(name)));
  }
};

class LodgingCatalogueTest : public ::testing::Test {
 protected:
  // The handler captures this, so changes to rows made after SetUp affect every later answer.
  void SetUp() override {
    harness.clock.setNow(QDateTime(QDate(2025, 1, 5), QTime(10, 0)).toMSecsSinceEpoch());
    harness.transport.setHandler([this](const HttpRequest &r) { return rows.answer(r); });
  }

  // setTenant starts the load, and settle waits for it, so the returned catalogue is either loaded
  // or failed.
  std::unique_ptr<LodgingCatalogue> open() {
    auto catalogue = std::make_unique<LodgingCatalogue>(
        LodgingCatalogue::Services{LodgingBackend::from(*harness.access), harness.clock, notifier});
    catalogue->setTenant(kTenant);
    settle(*catalogue);
    return catalogue;
  }

  // Runs at most 200 rounds of up to 5 ms each and stops as soon as neither loading nor the stay
  // read is pending. It does not fail if time runs out; the assertions that follow do.
  static void settle(const LodgingCatalogue &catalogue) {
    for (int i = 0; i < 200 && (catalogue.loading() || catalogue.readingStay()); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  // Returns the query of the first request to exactly /rest/v1/<table>. With no such request the
  // query is empty, so queryItemValue gives an empty string and the expectation fails.
  QUrlQuery queryOf(const QString &table) const {
    for (const auto &request : harness.transport.requests()) {
      if (request.url.path() == QStringLiteral("/rest/v1/") + table) return QUrlQuery(request.url);
    }
    return {};
  }

  LodgingRows rows;
  BackendHarness harness;
  FakeNotifier notifier;
};

}  // namespace

TEST_F(LodgingCatalogueTest, ReadsOnlyLodgingRowsInAStableOrder) {
  const auto catalogue = open();
  ASSERT_FALSE(catalogue->failed());
  // Of the tables checked here, only these three are filtered by modality; camping reads the same
  // tables with eq.camping.
  for (const QString table : {"tipos_acomodacao", "planos_tarifarios", "temporadas"})
    EXPECT_EQ(queryOf(table).queryItemValue("modalidade"), QStringLiteral("eq.hospedagem"))
        << table.toStdString();
  // Every list that a rule takes "the first" of comes in a fixed order.
  for (const QString table :
       {"tipos_acomodacao", "planos_tarifarios", "tarifas", "temporadas", "hospedagem_bar_config",
        "hospedagem_bar_nivel", "hospedagem_bar_tarifa", "hospedagem_temporada_bar",
        "hospedagem_bar_progressao", "janelas_venda_acomodacao", "imagens_acomodacao",
        "promocoes"}) {
    const QString order = queryOf(table).queryItemValue("order");
    // id.asc as the final key gives rows with equal sort values a fixed order between loads.
    EXPECT_TRUE(order.endsWith(u"id.asc")) << table.toStdString() << " " << order.toStdString();
  }
  EXPECT_EQ(queryOf("tipos_acomodacao").queryItemValue("order"),
            QStringLiteral("ordem.asc,id.asc"));
  EXPECT_EQ(queryOf("planos_tarifarios").queryItemValue("order"),
            QStringLiteral("ordem.asc,id.asc"));
  ASSERT_EQ(catalogue->data().types.size(), 1);
  // Two principal images were served, and the first one read is kept.
  EXPECT_EQ(catalogue->data().types[0].imagemPrincipal, QStringLiteral("https://img/1.png"));
  // Nothing per stay is read before there is a stay.
  EXPECT_EQ(harness.transport.countPath("/rest/v1/disponibilidade_acomodacao"), 0);
}

TEST_F(LodgingCatalogueTest, AFailedLoadShowsTheErrorAndLeavesTheListsEmpty) {
  // One failing table is enough to fail the whole load.
  rows.failing.insert("temporadas");
  const auto catalogue = open();
  EXPECT_TRUE(catalogue->failed());
  EXPECT_TRUE(catalogue->data().types.isEmpty());
  EXPECT_EQ(notifier.texts(platform::ToastKind::Error),
            QStringList{QStringLiteral("Falha ao carregar acomodações.")});
  // A stay after a failed load still lists nothing, because there are no types.
  catalogue->setStay(stayOf("2025-01-10", "2025-01-12"));
  EXPECT_TRUE(catalogue->listed(Occupancy{2, 0, {}}).isEmpty());
}

TEST_F(LodgingCatalogueTest, UnitsLeftAreUnknownUntilReadAndNeverStale) {
  // A units row is scripted only for the night of the 10th, with 3 of 10 units left.
  rows.units = {QJsonObject{{"acomodacao_id", "std"},
                            {"data", "2025-01-10"},
                            {"unidades_total", 10},
                            {"unidades_disponiveis", 3},
                            {"stop_sell", false}}};
  const auto catalogue = open();
  const Occupancy two{2, 0, {}};
  catalogue->setStay(stayOf("2025-01-10", "2025-01-12"));
  settle(*catalogue);
  auto listed = catalogue->listed(two);
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].units.availability, Availability::Available);
  EXPECT_EQ(listed[0].units.unidades, 3);
  const auto item = catalogue->reservationItem("hosp-1", "std", "flex", two);
  ASSERT_TRUE(item);
  // Traces: 2 nights × 200 = 400, plus 10 % tax gives 440, and 440 less the 5 % Pix discount gives
  // 418.
  EXPECT_DOUBLE_EQ(item->valorReservaSemImposto, 400);
  EXPECT_DOUBLE_EQ(item->valorReservaComImposto, 440);
  EXPECT_DOUBLE_EQ(*item->valorReservaComImpostoPix, 418);
  EXPECT_EQ(item->diarias.size(), 2);
  EXPECT_EQ(item->formaPagamentoPlano, QStringLiteral("ambos"));

  // The next stay's read fails: the first stay's units say nothing about it.
  rows.failing.insert("disponibilidade_acomodacao");
  // A three-night stay, so the earlier two-night reading cannot simply be reused.
  catalogue->setStay(stayOf("2025-01-10", "2025-01-13"));
  settle(*catalogue);
  listed = catalogue->listed(two);
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].units.availability, Availability::Unknown);
  ASSERT_FALSE(catalogue->reservationItem("hosp-2", "std", "flex", two));
  EXPECT_EQ(catalogue->reservationItem("hosp-2", "std", "flex", two).error(),
            StayRefusal::AvailabilityUnknown);
  // The price itself is still known: only adding waits for the units.
  EXPECT_DOUBLE_EQ(catalogue->price("std", "flex", two)->total, 600);

  rows.failing.clear();
  // Reading works again, and a new stay is read fresh, so the item can be added.
  catalogue->setStay(stayOf("2025-01-11", "2025-01-13"));
  settle(*catalogue);
  EXPECT_TRUE(catalogue->reservationItem("hosp-3", "std", "flex", two));
}

TEST_F(LodgingCatalogueTest, UnitsSoldMoveTheLevelAndAFailedReadCountsNone) {
  // 6 sold on the 1st meets the trigger of 5, so that night moves from A to B.
  rows.sold = {QJsonObject{{"data", "2025-02-01"}, {"vendidos", 6}}};
  const Occupancy two{2, 0, {}};
  const auto catalogue = open();
  // Both nights (31 Jan and 1 Feb) fall in the season that started on the 30th, so both are priced
  // by BAR level.
  catalogue->setStay(stayOf("2025-01-31", "2025-02-02"));
  settle(*catalogue);
  auto price = catalogue->price("std", "flex", two);
  ASSERT_TRUE(price);
  EXPECT_DOUBLE_EQ(price->diarias[0].valorDiaria, 250);  // 0 sold: level A
  EXPECT_DOUBLE_EQ(price->diarias[1].valorDiaria, 300);  // 6 sold: level B

  // With the sold read failing, no night counts any sales, so every night stays at the starting
  // level A (250). Unlike a failed units read, this does not stop the stay from being added.
  rows.failing.insert("get_vendidos_periodo_tenant");
  catalogue->setStay(stayOf("2025-01-31", "2025-02-03"));
  settle(*catalogue);
  price = catalogue->price("std", "flex", two);
  ASSERT_TRUE(price);
  for (const auto &night : price->diarias) EXPECT_DOUBLE_EQ(night.valorDiaria, 250);
  EXPECT_TRUE(catalogue->reservationItem("hosp-1", "std", "flex", two));
}

TEST_F(LodgingCatalogueTest, RefusalsOfAStayThatCannotBeAdded) {
  // Zero units left on the 11th only.
  rows.units = {QJsonObject{{"acomodacao_id", "std"},
                            {"data", "2025-01-11"},
                            {"unidades_total", 10},
                            {"unidades_disponiveis", 0},
                            {"stop_sell", false}}};
  const auto catalogue = open();
  const Occupancy two{2, 0, {}};
  const auto refusal = [&](const QString &type, const QString &planId, const Occupancy &o) {
    const auto item = catalogue->reservationItem("hosp", type, planId, o);
    return item ? std::optional<StayRefusal>() : std::optional<StayRefusal>(item.error());
  };
  // No stay has been set yet.
  EXPECT_EQ(refusal("std", "flex", two), StayRefusal::InvalidStay);
  catalogue->setStay(stayOf("2025-01-10", "2025-01-12"));
  settle(*catalogue);
  // The stay covers the night of the 11th, which has no units left.
  EXPECT_EQ(refusal("std", "flex", two), StayRefusal::SoldOut);
  EXPECT_EQ(stayRefusalText(StayRefusal::SoldOut, "Suíte"),
            QStringLiteral("Sem disponibilidade para \"Suíte\" no período."));
  // The nights of the 8th and 9th avoid the sold-out 11th.
  catalogue->setStay(stayOf("2025-01-08", "2025-01-10"));
  settle(*catalogue);
  EXPECT_EQ(refusal("std", "outro", two), StayRefusal::UnknownPlan);
  // Three adults exceed max_adultos of 2, and the refusal given for that is UnknownType.
  EXPECT_EQ(refusal("std", "flex", Occupancy{3, 0, {}}), StayRefusal::UnknownType);
  EXPECT_EQ(refusal("std", "flex", two), std::nullopt);
  // A rate that prices only one person: the stay has no rate for two ("Sem tarifa").
  rows.tables["tarifas"] = {QJsonObject{{"plano_tarifario_id", "flex"},
                                        {"acomodacao_id", "std"},
                                        {"valores_pessoas", QJsonObject{{"3", 200}}}}};
  // reload reads the tables again while keeping the current stay.
  catalogue->reload();
  settle(*catalogue);
  EXPECT_EQ(refusal("std", "flex", two), StayRefusal::NoRate);
  EXPECT_EQ(stayRefusalText(StayRefusal::NoRate), QStringLiteral("Sem tarifa"));
}

TEST_F(LodgingCatalogueTest, TodayIsTheWorkstationsLocalDayBetween21hAndMidnight) {
  // 22:30 on 2025-01-20 in São Paulo is already the 21st in UTC. A promotion whose sale period
  // ends on the 20th still applies, and a level that moves at 9 days ahead of a season starting
  // on the 30th does not move (10 days ahead locally).
  const QByteArray previous = qgetenv("TZ");
  // tzset makes the C library read the new TZ, so local-day conversions use São Paulo time.
  qputenv("TZ", "America/Sao_Paulo");
  tzset();
  // 22:30 at UTC−3 is 01:30 UTC on the 21st.
  harness.clock.setNow(QDateTime(QDate(2025, 1, 20), QTime(22, 30), Qt::OffsetFromUTC, -3 * 3600)
                           .toMSecsSinceEpoch());
  rows.tables["hospedagem_bar_progressao"] = {QJsonObject{{"temporada_bar_id", "sb"},
                                                          {"bar_origem_id", "A"},
                                                          {"bar_destino_id", "B"},
                                                          {"trigger_dias_antecedencia", 9}}};
  rows.tables["promocoes"] = {
      QJsonObject{{"id", "promo"},
                  {"nome", "Última noite"},
                  {"promocao_tipo", QJsonObject{{"nome", "HOSPEDAGEM_DESCONTO_DIARIA"}}},
                  {"venda_fim", "2025-01-20"},
                  {"promocao_hospedagem_diaria_desconto",
                   QJsonArray{QJsonObject{{"numero_diaria_min", 1}, {"desconto_percentual", 10}}}},
                  {"promocao_acomodacoes", QJsonArray{QJsonObject{{"acomodacao_id", "std"}}}}}};
  const auto catalogue = open();
  catalogue->setStay(stayOf("2025-01-30", "2025-01-31"));
  settle(*catalogue);
  const auto price = catalogue->price("std", "flex", Occupancy{2, 0, {}});
  // TZ is restored before the ASSERT below, because an ASSERT that fails returns at once and would
  // leave the process in São Paulo time.
  if (previous.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", previous);
  }
  tzset();
  ASSERT_TRUE(price);
  EXPECT_EQ(price->diarias[0].bar->id, QStringLiteral("A"));
  EXPECT_EQ(price->promocaoId, QStringLiteral("promo"));
  // Traced: level A's 250 for two, less the promotion's 10 %, gives 225.
  EXPECT_DOUBLE_EQ(price->total, 225);
}

TEST_F(LodgingCatalogueTest, CampingLoadsItsOwnPlanSeasonsAndRates) {
  rows.tables["tipos_acomodacao"] = {QJsonObject{{"id", "bosque"},
                                                 {"nome", "Bosque"},
                                                 {"modalidade", "camping"},
                                                 {"base_preco", "por_pessoa"},
                                                 {"capacidade_em", "pessoa"},
                                                 {"max_adultos", 6},
                                                 {"max_criancas", 4}}};
  rows.tables["planos_tarifarios"] = {
      QJsonObject{{"id", "camping"}, {"taxa_imposto_percentual", 10}}};
  rows.tables["temporadas"] = {QJsonObject{{"id", "alta"},
                                           {"data_inicio", "2025-01-11"},
                                           {"data_fim", "2025-01-20"},
                                           {"acrescimo_percentual", 50},
                                           {"prioridade", 1}}};
  // A season rate is never used; of two plain rates the last one read stays.
  rows.tables["tarifas"] = {QJsonObject{{"acomodacao_id", "bosque"},
                                        {"temporada_id", "alta"},
                                        {"valores_pessoas", QJsonObject{{"valor_adulto", 999}}}},
                            QJsonObject{{"acomodacao_id", "bosque"},
                                        {"temporada_id", QJsonValue()},
                                        {"valores_pessoas", QJsonObject{{"valor_adulto", 40}}}},
                            QJsonObject{{"acomodacao_id", "bosque"},
                                        {"temporada_id", QJsonValue()},
                                        {"valores_pessoas", QJsonObject{{"valor_adulto", 50}}}}};
  // The camping catalogue takes no clock and has no stay read, so its wait loop below checks only
  // loading().
  CampingCatalogue camping(
      CampingCatalogue::Services{LodgingBackend::from(*harness.access), notifier});
  camping.setTenant(kTenant);
  for (int i = 0; i < 200 && camping.loading(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_FALSE(camping.failed());
  EXPECT_EQ(queryOf("planos_tarifarios").queryItemValue("modalidade"),
            QStringLiteral("eq.camping"));
  EXPECT_EQ(queryOf("temporadas").queryItemValue("modalidade"), QStringLiteral("eq.camping"));
  const auto item =
      camping.reservationItem("camping-1", "bosque", stayOf("2025-01-10", "2025-01-12"), 2, {8});
  ASSERT_TRUE(item);
  // 2 adults × 50, the child of 8 without a child price; the 11th with 50 % more; 10 % tax
  EXPECT_DOUBLE_EQ(item->valorReservaSemImposto, 250);
  EXPECT_DOUBLE_EQ(item->valorReservaComImposto, 275);
  // The camping plan row sets no Pix discount, and the Pix value equals the taxed value.
  EXPECT_EQ(item->valorReservaComImpostoPix, item->valorReservaComImposto);
  EXPECT_EQ(item->planoNome, QStringLiteral("Camping"));
  // One unit for each person in a per-person area: 2 adults and 1 child.
  EXPECT_EQ(item->outros.value("quantidadeConsumida").toInt(), 3);
  EXPECT_EQ(item->outros.value("modalidade").toString(), QStringLiteral("camping"));
}

namespace {

// Both calls are started before either is awaited, so the two questions are pending together.
QCoro::Task<std::pair<bool, bool>> bothOffers(LodgingOffers *offers, QString tenant) {
  auto first = offers->lodgingOffered(tenant);
  auto second = offers->lodgingOffered(tenant);
  const bool a = co_await std::move(first);
  const bool b = co_await std::move(second);
  co_return std::make_pair(a, b);
}

}  // namespace

TEST_F(LodgingCatalogueTest, OffersNeedTheModuleAndActiveTypesAndAreKept) {
  struct Case {
    const char *name;
    QJsonArray modules;
    int types;
    int rates;
    QSet<QString> failing;
    bool lodging;
    bool camping;
  };
  const QJsonArray both{QJsonObject{{"slug", "hospedagem"}}, QJsonObject{{"slug", "camping"}}};
  // types and rates feed the count-only answers; types also fill tipos_acomodacao with that many
  // rows.
  const std::vector<Case> cases = {
      {"module and types", both, 2, 1, {}, true, true},
      {"no module", QJsonArray{QJsonObject{{"slug", "camping"}}}, 2, 1, {}, false, true},
      {"no active type", both, 0, 1, {}, false, false},
      {"camping areas without a rate", both, 2, 0, {}, true, false},
      {"a failed module read enables the module", both, 1, 1, {"get_modulos_tenant"}, true, true},
      {"a failed count is not offered", both, 1, 1, {"tarifas"}, true, false},
  };
  for (const auto &c : cases) {
    rows.modules = c.modules;
    rows.counts["tipos_acomodacao"] = c.types;
    rows.counts["tarifas"] = c.rates;
    rows.tables["tipos_acomodacao"] = {};
    for (int i = 0; i < c.types; ++i)
      rows.tables["tipos_acomodacao"].append(QJsonObject{{"id", QString::number(i)}});
    rows.failing = c.failing;
    // Fresh session storage and a fresh ModuleLookup for each case, so no module answer from one
    // case carries over to the next.
    platform::MemoryStorage session;
    session::ModuleLookup modules(harness.access->staffClient(), session, harness.clock);
    LodgingOffers offers(LodgingBackend::from(*harness.access), modules);
    EXPECT_EQ(QCoro::waitFor(offers.lodgingOffered(kTenant)), c.lodging) << c.name;
    EXPECT_EQ(QCoro::waitFor(offers.campingOffered(kTenant)), c.camping) << c.name;
  }

  // Concurrent questions share one count; the answer, a failure included, is kept until reload.
  rows = LodgingRows();
  rows.counts["tipos_acomodacao"] = 1;
  rows.failing = {"tipos_acomodacao"};
  // Deferred replies are turned on before the two overlapping questions, which then share a single
  // count.
  harness.transport.deferred = true;
  platform::MemoryStorage session;
  session::ModuleLookup modules(harness.access->staffClient(), session, harness.clock);
  LodgingOffers offers(LodgingBackend::from(*harness.access), modules);
  // The request log is cleared so that the countPath checks below count only requests made from
  // here on.
  harness.transport.clear();
  const auto [a, b] = QCoro::waitFor(bothOffers(&offers, kTenant));
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  // One request for both questions.
  EXPECT_EQ(harness.transport.countPath("/rest/v1/tipos_acomodacao"), 1);
  rows.failing.clear();
  // The failure is kept: the table answers now, yet no new request is sent.
  EXPECT_FALSE(QCoro::waitFor(offers.lodgingOffered(kTenant)));
  EXPECT_EQ(harness.transport.countPath("/rest/v1/tipos_acomodacao"), 1);
  // reload drops the kept answer, so the next question reads again and succeeds.
  offers.reload();
  EXPECT_TRUE(QCoro::waitFor(offers.lodgingOffered(kTenant)));
  EXPECT_EQ(harness.transport.countPath("/rest/v1/tipos_acomodacao"), 2);
}
