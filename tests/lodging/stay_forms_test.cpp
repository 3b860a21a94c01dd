/*
 * Tests the stay forms that turn a chosen room or camping area into a line of the sale draft,
 * against a scripted backend. ParkRows serves table rows by the last segment of each request path,
 * filtered by the `modalidade` query. Park fixes the clock, routes every request to those rows,
 * and registers the lodging commands; each "lodging" event is replayed into `published` as a full
 * snapshot or a JSON patch. A test opens the screen, waits for the catalogue reads, then drives
 * the forms directly or through registry commands, and checks toasts, draft lines and snapshots.
 * Rows changed after `open()` reach the catalogue only after `rooms.reload()` and `settle()`.
 */
#include "app/lodging/stay_forms.h"
#include "app/lodging/lodging_commands.h"
#include "app/platform/json_patch.h"
#include "backend_harness.h"
#include "fake_notifier.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCoroTask>
#include <QRegularExpression>
#include <QUrlQuery>

#include <functional>

using namespace velatto;
using namespace velatto::lodging;
using namespace velatto::testing;
using velatto::backend::HttpReply;
using velatto::backend::HttpRequest;
using velatto::platform::CommandRegistry;
using velatto::platform::CommandResult;
using velatto::platform::ToastKind;

namespace {

// Tenant id handed to the screen with `setIdentity` in `open()`.
const QString kTenant = QStringLiteral("11111111-1111-4111-8111-111111111111");

// Compact text of an array, used as the body of every scripted 200 reply.
QByteArray json(const QJsonArray &value) {
  return QJsonDocument(value).toJson(QJsonDocument::Compact);
}

// Parses literal JSON text; text that is not a JSON object yields an empty object.
QJsonObject object(const char *text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A park with one room type priced per occupancy ("Suíte": 2 adults, 2 children, 3 in all, 10
// units; R$ 150 for one, R$ 200 for two, 10 % tax, 5 % off with PIX), one without any rate
// ("Cabana"), and three camping areas: per person, per spot with a 3-night minimum, and one
// without a rate. Units left per night come from `units`.
struct ParkRows {
  // Rows per table, keyed by the last path segment of the request that reads them.
  QHash<QString, QJsonArray> tables;
  // Rows of `disponibilidade_acomodacao`, returned as they are, with no `modalidade` filter.
  QJsonArray units;
  // Table names whose reads answer 500; checked before any other routing.
  QSet<QString> failing;

  ParkRows() {
    // A default QJsonValue is JSON null, written where a rate has no season or a sale window has
    // no room type.
    const QJsonValue none;
    // "Cabana" has no `max_ocupacao_total` and no rate. "Área Seca" has neither a rate nor
    // `capacidade_em`, so it is the camping case with nothing to price.
    tables["tipos_acomodacao"] = {QJsonObject{{"id", "std"},
                                              {"nome", "Suíte"},
                                              {"modalidade", "hospedagem"},
                                              {"max_adultos", 2},
                                              {"max_criancas", 2},
                                              {"max_ocupacao_total", 3},
                                              {"quantidade_unidades", 10},
                                              {"tipo_cama", "Casal"},
                                              {"tamanho_m2", 22.5},
                                              {"ordem", 1}},
                                  QJsonObject{{"id", "cabana"},
                                              {"nome", "Cabana"},
                                              {"modalidade", "hospedagem"},
                                              {"max_adultos", 2},
                                              {"max_criancas", 0},
                                              {"quantidade_unidades", 2},
                                              {"ordem", 2}},
                                  QJsonObject{{"id", "bosque"},
                                              {"nome", "Camping Bosque"},
                                              {"modalidade", "camping"},
                                              {"max_adultos", 8},
                                              {"max_criancas", 6},
                                              {"max_ocupacao_total", 12},
                                              {"base_preco", "por_pessoa"},
                                              {"capacidade_em", "pessoa"},
                                              {"tem_energia", true},
                                              {"ordem", 1}},
                                  QJsonObject{{"id", "vaga"},
                                              {"nome", "Vaga"},
                                              {"modalidade", "camping"},
                                              {"max_adultos", 4},
                                              {"max_criancas", 4},
                                              {"max_ocupacao_total", 4},
                                              {"base_preco", "por_vaga"},
                                              {"capacidade_em", "vaga"},
                                              {"ordem", 2}},
                                  QJsonObject{{"id", "seco"},
                                              {"nome", "Área Seca"},
                                              {"modalidade", "camping"},
                                              {"max_adultos", 4},
                                              {"base_preco", "por_vaga"},
                                              {"ordem", 3}}};
    // "Flexível" prices lodging with 10 % tax and 5 % off with PIX. "Camping" has the same tax and
    // no PIX discount, so its PIX total equals its card total.
    tables["planos_tarifarios"] = {QJsonObject{{"id", "flex"},
                                               {"nome", "Flexível"},
                                               {"modalidade", "hospedagem"},
                                               {"forma_pagamento", "ambos"},
                                               {"taxa_imposto_percentual", 10},
                                               {"desconto_pix_ativo", true},
                                               {"desconto_pix_percentual", 5}},
                                   QJsonObject{{"id", "acamp"},
                                               {"nome", "Camping"},
                                               {"modalidade", "camping"},
                                               {"taxa_imposto_percentual", 10}}};
    // Only "std", "bosque" and "vaga" have rates, each with a null season. The "std" rate is keyed
    // by the number of paying persons, "bosque" by adult and child, and "vaga" by spot with a
    // three-night minimum.
    tables["tarifas"] = {
        QJsonObject{{"plano_tarifario_id", "flex"},
                    {"acomodacao_id", "std"},
                    {"temporada_id", none},
                    {"valores_pessoas", QJsonObject{{"1", 150}, {"2", 200}}}},
        QJsonObject{{"acomodacao_id", "bosque"},
                    {"temporada_id", none},
                    {"valores_pessoas", QJsonObject{{"valor_adulto", 50}, {"valor_crianca", 20}}}},
        QJsonObject{{"acomodacao_id", "vaga"},
                    {"temporada_id", none},
                    {"diaria_minima", 3},
                    {"valores_pessoas", QJsonObject{{"valor_vaga", 80}}}}};
    // One window over all of 2025 with a null room type; emptying this table makes every stay fall
    // outside a window.
    tables["janelas_venda_acomodacao"] = {QJsonObject{
        {"acomodacao_id", none}, {"data_inicio", "2025-01-01"}, {"data_fim", "2025-12-31"}}};
  }

  // Rows filtered by `modalidade` as the reads ask (a row without one is lodging).
  HttpReply answer(const HttpRequest &request) {
    // For a path such as "/rest/v1/tarifas" the name is "tarifas", the key into `tables` and
    // `failing`.
    const QString path = request.url.path();
    const QString name = path.section(u'/', -1);
    // A failing name wins even over the rpc and availability branches below.
    if (failing.contains(name)) return jsonReply(500, R"({"code":"XX000","message":"falhou"})");
    // Every rpc call answers with an empty array, whatever its name.
    if (path.startsWith(u"/rest/v1/rpc/")) return jsonReply(200, "[]");
    if (name == u"disponibilidade_acomodacao") return jsonReply(200, json(units));
    // The query value carries its operator, e.g. "eq.camping". When the read sends no
    // `modalidade`, the value is empty and every row passes.
    const QString wanted = QUrlQuery(request.url).queryItemValue(QStringLiteral("modalidade"));
    QJsonArray rows;
    for (const auto &row : tables.value(name)) {
      // With "eq.camping" on `tipos_acomodacao` only "bosque", "vaga" and "seco" pass;
      // "eq.hospedagem" also keeps rows that have no `modalidade` at all.
      const QString mode =
          row.toObject().value("modalidade").toString(QStringLiteral("hospedagem"));
      if (wanted.isEmpty() || wanted == QStringLiteral("eq.") + mode) rows.append(row);
    }
    return jsonReply(200, json(rows));
  }

  // Appends rows for the nights of 2025-01-10 and 2025-01-11, the two nights of the default 10→12
  // stay, with a total of 10. Repeated calls add rows rather than replace them. Call it before
  // `open()`, or follow it with a reload.
  void unitsLeft(const QString &type, int left, bool stopSell = false) {
    for (const char *day : {"2025-01-10", "2025-01-11"})
      units.append(QJsonObject{{"acomodacao_id", type},
                               {"data", day},
                               {"unidades_total", 10},
                               {"unidades_disponiveis", left},
                               {"stop_sell", stopSell}});
  }
};

// The customer picked by `open()`. Tests expect the name parts joined as typed ("MARIA da silva"),
// the CPF reduced to digits, and the empty `numero` stored as null on the line.
const QJsonObject kCustomer = object(R"({
  "id": "c1", "email": "maria@parque.test",
  "user_metadata": {"nome": "MARIA", "sobrenome": "da silva", "cpf": "123.456.789-09",
                    "whatsapp": "(11) 98888-7777", "telefone": "(11) 3333-4444",
                    "data_nascimento": "1990-05-01", "cep": "01000-000", "rua": "Av. Brasil",
                    "numero": "", "complemento": "", "bairro": "Centro", "cidade": "São Paulo",
                    "estado": "SP"}})");

// The sales screen of a park on a scripted backend, with the stay forms and their commands.
struct Park {
  Park() {
    // Fixes the clock five days before the default check-in. Line ids are matched against this
    // same `nowMs()`.
    harness.clock.setNow(QDateTime(QDate(2025, 1, 5), QTime(10, 0)).toMSecsSinceEpoch());
    // The handler captures `this`, so a Park must stay where it was built; the tests only ever
    // create it in place.
    harness.transport.setHandler([this](const HttpRequest &r) { return rows.answer(r); });
    registerLodgingCommands(registry, channel, forms);
    // Mirrors what a page following the events would hold. A "full" event replaces the copy;
    // otherwise its "patch" applies to the copy left by earlier events, so a missed full snapshot
    // shows up as a mismatch in the equality check of the room list test.
    QObject::connect(
        &registry, &CommandRegistry::event,
        [this](const QString &topic, const QJsonValue &payload) {
          if (topic != u"lodging") return;
          const auto event = payload.toObject();
          published = event.contains("full")
                          ? event.value("full").toObject()
                          : platform::json_patch::apply(published, event.value("patch")).toObject();
        });
  }

  // The screen opened by an operator with a customer, on lodging or camping, with a stay.
  void open(sales::KindChoice kind = sales::KindChoice::Hospedagem, bool customer = true,
            const QString &checkin = QStringLiteral("2025-01-10"),
            const QString &checkout = QStringLiteral("2025-01-12")) {
    // The steps run in a fixed order: permissions and identity, open, optional customer, kind,
    // then the stay. An ASSERT failing here returns from `open()` only, while the test itself goes
    // on and is marked failed.
    screen.setPermissions(session::PermissionState::administrator());
    screen.setIdentity(kTenant, QStringLiteral("u1"));
    screen.open();
    if (customer) {
      screen.selectCustomer(kCustomer, false);
    }
    // `chooseKind` is a coroutine, waited for synchronously here.
    ASSERT_TRUE(QCoro::waitFor(screen.chooseKind(kind)));
    // An empty check-in leaves the stay unset, which the empty-state test relies on.
    if (!checkin.isEmpty()) {
      ASSERT_TRUE(forms.setStay(checkin, checkout));
    }
    settle();
  }

  void settle() {
    // Polls at most 200 times for up to 5 ms each while a room, stay or camping read is in flight.
    // It never fails on its own: a read still running after that shows up in the checks that
    // follow.
    for (int i = 0; i < 200 && (rooms.loading() || rooms.readingStay() || camping.loading()); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  CommandResult call(const QString &name, const QJsonObject &args = {}) {
    // Goes through the registered command, so arguments are checked and errors come back as codes,
    // unlike the direct `forms` calls.
    return QCoro::waitFor(registry.invoke(name, args));
  }

  // Both room and camping lines land in the `hospedagem.itens` of the draft.
  const QList<sales::LodgingItem> &items() { return screen.draft().hospedagem.itens; }
  // Texts of error toasts only; success toasts are read with `notifier.texts(ToastKind::Success)`.
  QStringList errors() const { return notifier.texts(ToastKind::Error); }

  // Members are built in declaration order. The rows and harness come first because the transport
  // handler and every service use them, and `forms` takes references to `rooms`, `camping` and
  // `screen` declared above it.
  ParkRows rows;
  BackendHarness harness;
  platform::MemoryStorage storage;
  FakeNotifier notifier;
  sales::SaleScreen screen{sales::SaleScreen::Services{harness.clock, notifier, storage, nullptr}};
  LodgingCatalogue rooms{
      LodgingCatalogue::Services{LodgingBackend::from(*harness.access), harness.clock, notifier}};
  CampingCatalogue camping{
      CampingCatalogue::Services{LodgingBackend::from(*harness.access), notifier}};
  StayForms forms{StayForms::Services{rooms, camping, screen, harness.clock, notifier}};
  CommandRegistry registry;
  // Built after `registry`, which it takes by reference.
  platform::SnapshotChannel channel{registry};
  // Starts empty; the first patch event, if there is one, applies to an empty object.
  QJsonObject published;
};

// The fixture is itself a Park. Tests that need a fresh park per case build a local `Park t`
// instead.
class StayFormsTest : public ::testing::Test, protected Park {};

}  // namespace

// "Confirmar reserva" names the first problem only: each case breaks one rule and every rule
// checked after it, so a check run out of order shows up as the wrong message.
TEST_F(StayFormsTest, ConfirmingChecksInOrderAndNamesTheFirstProblem) {
  // `breakIt` runs after the screen is open and "std" is toggled, and before the rows are read
  // again.
  struct Case {
    const char *name;
    std::function<void(Park &)> breakIt;
    const char *message;
  };
  // Sets only `nome`; the other prefilled guest fields stay as they are.
  const auto guestName = [](Park &t, const char *name) {
    ASSERT_TRUE(t.forms.setGuest({{QStringLiteral("nome"), QString::fromUtf8(name)}}));
  };
  // Leaves the children's ages empty.
  const auto occupancy = [](Park &t, int adults, int children) {
    ASSERT_TRUE(t.forms.setRoomOccupancy(TypedOccupancy{adults, children, {}}));
  };
  // Each case also breaks the later rules. For example, "no stay" blanks the name and types 0
  // adults with 3 children, so a name or adult check run before the stay check would show its own
  // message instead.
  const Case cases[] = {
      {"no stay",
       [&](Park &t) {
         // A null checkout clears it, leaving the check-in without a valid period.
         ASSERT_TRUE(t.forms.setStay(QStringLiteral("2025-01-10"), std::nullopt));
         guestName(t, " ");
         occupancy(t, 0, 3);
       },
       "Selecione um período válido (check-in e check-out)."},
      {"no plan allowed",
       [&](Park &t) {
         // A season on the night of 2025-01-11 allows only the plan "outro", which does not match
         // "flex", so no plan fits the stay.
         t.rows.tables["temporadas"] = {QJsonObject{{"id", "t"},
                                                    {"nome", "Feriado"},
                                                    {"data_inicio", "2025-01-11"},
                                                    {"data_fim", "2025-01-11"},
                                                    {"planos_permitidos", QJsonArray{"outro"}}}};
         guestName(t, "");
         occupancy(t, 0, 3);
       },
       "Selecione um plano tarifário."},
      {"blank guest name",
       [&](Park &t) {
         guestName(t, "   ");
         occupancy(t, 0, 3);
       },
       "Informe o nome do hóspede."},
      {"no adult", [&](Park &t) { occupancy(t, 0, 3); }, "Informe ao menos 1 adulto."},
      {"too many adults", [&](Park &t) { occupancy(t, 3, 3); },
       "Máximo de 2 adulto(s) nesta acomodação."},
      {"too many children", [&](Park &t) { occupancy(t, 1, 3); },
       "Máximo de 2 criança(s) nesta acomodação."},
      {"over the total capacity",
       [&](Park &t) {
         // 2 adults and 2 children each fit, but 4 exceeds the total of 3. With no units left,
         // availability fails too, later in the order.
         occupancy(t, 2, 2);
         t.rows.unitsLeft(QStringLiteral("std"), 0);
       },
       "Ocupação total máxima desta acomodação: 3 pessoa(s)."},
      {"no rate for the type",
       [&](Park &t) {
         // "Cabana" has no rate row. Its zero units break availability, which is checked after the
         // rate.
         ASSERT_TRUE(t.forms.toggleRoom(QStringLiteral("cabana")));
         t.rows.unitsLeft(QStringLiteral("cabana"), 0);
       },
       "Não há tarifa configurada para este período/ocupação."},
      {"stop-sell night", [&](Park &t) { t.rows.unitsLeft(QStringLiteral("std"), 5, true); },
       "Sem disponibilidade no período selecionado."},
      {"outside every sale window",
       [&](Park &t) { t.rows.tables["janelas_venda_acomodacao"] = {}; },
       "Sem disponibilidade no período selecionado."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh park per case keeps rows, toasts and cart lines from leaking between cases.
    Park t;
    t.open();
    ASSERT_TRUE(t.forms.toggleRoom(QStringLiteral("std")));
    c.breakIt(t);
    // Rows changed by the case reach the catalogue through a new read of the stay.
    t.rooms.reload();
    t.settle();
    // If the reload left no panel open, "std" is opened again so that there is something to
    // confirm.
    if (!t.forms.openRoom()) {
      ASSERT_TRUE(t.forms.toggleRoom(QStringLiteral("std")));
    }
    // Drops the toasts of opening and toggling, so only the confirmation's errors are compared.
    t.notifier.toasts.clear();
    EXPECT_FALSE(t.forms.confirmRoom());
    // Exactly one error: the first broken rule.
    EXPECT_EQ(t.errors(), QStringList{QString::fromUtf8(c.message)});
    EXPECT_TRUE(t.items().isEmpty());
  }
}

// Each line takes a unit: with 2 units left the third confirmation of the type is refused, and a
// removed line gives its unit back to the form.
TEST_F(StayFormsTest, TheCartHoldsNoMoreLinesOfATypeThanItsUnitsLeft) {
  // Two units on both nights of the stay.
  rows.unitsLeft(QStringLiteral("std"), 2);
  open();
  // Each toggle opens the panel and each successful confirmation closes it, so the next line needs
  // a new toggle.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(forms.toggleRoom(QStringLiteral("std")));
    EXPECT_TRUE(forms.confirmRoom());
  }
  ASSERT_TRUE(forms.toggleRoom(QStringLiteral("std")));
  // The two lines in the cart have taken both units.
  EXPECT_FALSE(forms.confirmRoom());
  EXPECT_EQ(errors(), QStringList{QStringLiteral("Sem disponibilidade no período selecionado.")});
  EXPECT_EQ(items().size(), 2);
  EXPECT_EQ(notifier.texts(ToastKind::Success),
            QStringList({QStringLiteral("Reserva adicionada: Suíte"),
                         QStringLiteral("Reserva adicionada: Suíte")}));
  // Two lines of the same type still get distinct ids.
  EXPECT_NE(items()[0].itemId, items()[1].itemId);

  // The refused confirmation left the panel open, so the next line confirms it without a toggle,
  // using the freed unit.
  ASSERT_TRUE(forms.removeItem(items()[0].itemId));
  EXPECT_TRUE(forms.confirmRoom());
  EXPECT_EQ(items().size(), 2);
}

// The line carries everything a checkout needs, built from the catalogue and the typed guest.
TEST_F(StayFormsTest, AConfirmedRoomBecomesACompleteLine) {
  open();
  // One adult and one child aged 7.
  ASSERT_TRUE(forms.setSearchOccupancy(TypedOccupancy{1, 1, {7}}));
  ASSERT_TRUE(forms.toggleRoom(QStringLiteral("std")));
  // The panel starts from the search occupancy and the customer.
  const QJsonObject panel = forms.snapshot()["hospedagem"].toObject()["painel"].toObject();
  EXPECT_EQ(panel["ocupacao"].toObject(), object(R"({"adultos":1,"criancas":1,"idades":[7]})"));
  const QJsonObject prefilled = panel["hospede"].toObject();
  // Name parts are kept as typed, joined with one space.
  EXPECT_EQ(prefilled["nome"].toString(), QStringLiteral("MARIA da silva"));
  EXPECT_EQ(prefilled["cpf"].toString(), QStringLiteral("12345678909"));
  EXPECT_EQ(prefilled["cpfFormatado"].toString(), QStringLiteral("123.456.789-09"));
  // The room guest takes `telefone`, while the camping guest takes `whatsapp`.
  EXPECT_EQ(prefilled["telefone"].toString(), QStringLiteral("(11) 3333-4444"));
  EXPECT_EQ(prefilled["cidade"].toString(), QStringLiteral("São Paulo"));

  ASSERT_TRUE(forms.setRoomOccupancy(TypedOccupancy{2, 1, {4}}));
  // Fields not given, such as the e-mail, keep their prefilled values.
  ASSERT_TRUE(forms.setGuest({{QStringLiteral("nome"), QStringLiteral("  Ana Souza ")},
                              {QStringLiteral("cpf"), QStringLiteral("987.654.321-00")},
                              {QStringLiteral("bairro"), QStringLiteral("   ")},
                              {QStringLiteral("estado"), QStringLiteral("rj")}}));
  // Leading and trailing spaces are trimmed when the line is built.
  ASSERT_TRUE(forms.setObservations(QStringLiteral("  Berço no quarto ")));
  ASSERT_TRUE(forms.confirmRoom());
  EXPECT_FALSE(forms.openRoom());

  ASSERT_EQ(items().size(), 1);
  const sales::LodgingItem &line = items()[0];
  // The id is "hosp-", the clock's `nowMs()`, and six lowercase letters or digits.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^hosp-%1-[0-9a-z]{6}$").arg(harness.clock.nowMs()))
                  .match(line.itemId)
                  .hasMatch())
      << line.itemId.toStdString();
  EXPECT_EQ(line.acomodacaoNome, QStringLiteral("Suíte"));
  EXPECT_EQ(line.planoTarifarioId, QStringLiteral("flex"));
  EXPECT_EQ(line.planoNome, QStringLiteral("Flexível"));
  EXPECT_EQ(line.formaPagamentoPlano, QStringLiteral("ambos"));
  EXPECT_EQ(line.numAdultos, 2);
  EXPECT_EQ(line.numCriancas, 1);
  // Two nights at the price for two paying persons (the child pays: the plan has no free ones).
  EXPECT_DOUBLE_EQ(line.valorReservaSemImposto, 400);
  // 440 is 400 plus 10 % tax; 418 is 440 less the 5 % PIX discount.
  EXPECT_DOUBLE_EQ(line.valorReservaComImposto, 440);
  EXPECT_DOUBLE_EQ(*line.valorReservaComImpostoPix, 418);
  ASSERT_EQ(line.diarias.size(), 2);
  EXPECT_EQ(line.diarias[1].data, QStringLiteral("2025-01-11"));
  // The second night is priced at the rate for two persons, 200.
  EXPECT_DOUBLE_EQ(line.diarias[1].valor, 200);
  // Each night records the key `temporadaId`, here from a rate with a null season.
  EXPECT_TRUE(line.diarias[1].outros.contains("temporadaId"));
  const QJsonObject extra = line.outros;
  EXPECT_EQ(extra["acomodacaoId"].toString(), QStringLiteral("std"));
  EXPECT_EQ(extra["idadesCriancas"].toArray(), QJsonArray{4});
  EXPECT_DOUBLE_EQ(extra["taxaImpostoPercentual"].toDouble(), 10);
  EXPECT_DOUBLE_EQ(extra["descontoPixPercentual"].toDouble(), 5);
  EXPECT_EQ(extra["observacoes"].toString(), QStringLiteral("Berço no quarto"));
  const QJsonObject guest = extra["hospede"].toObject();
  EXPECT_EQ(guest["nome"].toString(), QStringLiteral("Ana Souza"));
  EXPECT_EQ(guest["cpf"].toString(), QStringLiteral("98765432100"));
  // A blank typed field and an empty customer field both become null.
  EXPECT_TRUE(guest["bairro"].isNull());
  EXPECT_TRUE(guest["numero"].isNull());
  EXPECT_EQ(guest["estado"].toString(), QStringLiteral("RJ"));
  EXPECT_EQ(guest["email"].toString(), QStringLiteral("maria@parque.test"));
  // Room lines carry no `modalidade`; camping lines do.
  EXPECT_FALSE(extra.contains("modalidade"));

  // The cart list of the form.
  const QJsonObject cart = forms.snapshot()["carrinho"].toObject();
  EXPECT_EQ(cart["titulo"].toString(), QStringLiteral("Reservas no carrinho (1)"));
  const QJsonObject shown = cart["itens"].toArray()[0].toObject();
  // The detail joins plan name, adults and children with " · ".
  EXPECT_EQ(shown["detalhe"].toString(), QStringLiteral("Flexível · 2 adulto(s) · 1 criança(s)"));
  EXPECT_EQ(shown["hospede"].toString(), QStringLiteral("Hóspede: Ana Souza"));
  EXPECT_DOUBLE_EQ(shown["cartao"].toDouble(), 440);
  EXPECT_DOUBLE_EQ(shown["pix"].toDouble(), 418);
}

// The stay is the order's: while a line is in the cart neither form changes it.
TEST_F(StayFormsTest, TheStayIsLockedWhileTheCartHoldsLines) {
  // Each kind gets its own park, so the lock from the room line cannot carry over.
  for (const auto kind : {sales::KindChoice::Hospedagem, sales::KindChoice::Camping}) {
    Park t;
    t.open(kind);
    if (kind == sales::KindChoice::Hospedagem) {
      ASSERT_TRUE(t.forms.toggleRoom(QStringLiteral("std")));
      ASSERT_TRUE(t.forms.confirmRoom());
    } else {
      ASSERT_EQ(t.forms.addCamping(QStringLiteral("bosque")), true);
    }
    // Sent through the command so the refusal comes back with its code.
    const auto result = t.call(QStringLiteral("lodging.setStay"),
                               object(R"({"checkin": "2025-01-20", "checkout": "2025-01-22"})"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, QStringLiteral("periodo_bloqueado"));
    // The draft keeps the check-in from `open()`.
    EXPECT_EQ(t.screen.draft().hospedagem.checkin, QStringLiteral("2025-01-10"));
    const QJsonObject stay = t.forms.snapshot()["periodo"].toObject();
    EXPECT_TRUE(stay["bloqueado"].toBool());
    EXPECT_EQ(stay["nota"].toString(), kind == sales::KindChoice::Hospedagem
                                           ? StayForms::kRoomLockNote
                                           : StayForms::kCampingLockNote);

    // Removing the only line unlocks the stay; the direct call then succeeds.
    ASSERT_TRUE(t.forms.removeItem(t.items()[0].itemId));
    EXPECT_TRUE(t.forms.setStay(QStringLiteral("2025-01-20"), QStringLiteral("2025-01-22")));
    EXPECT_EQ(t.screen.draft().hospedagem.checkout, QStringLiteral("2025-01-22"));
  }
}

// The room list as the page shows it: prices for the search occupancy and the chosen plan, the
// few units left, and the texts for no stay and no type that fits.
TEST_F(StayFormsTest, TheRoomListShowsPricesUnitsAndItsEmptyStates) {
  // Two units, shown as "2 restantes" in the price detail.
  rows.unitsLeft(QStringLiteral("std"), 2);
  // No check-in, so the room list shows the prompt for a stay instead of types.
  open(sales::KindChoice::Hospedagem, true, QString());
  EXPECT_EQ(forms.snapshot()["hospedagem"].toObject()["mensagem"].toString(),
            QStringLiteral("Informe check-in e check-out para listar acomodações disponíveis."));
  ASSERT_TRUE(forms.setStay(QStringLiteral("2025-01-10"), QStringLiteral("2025-01-12")));
  settle();

  QJsonObject snapshot = forms.snapshot();
  EXPECT_EQ(snapshot["periodo"].toObject()["noitesTexto"].toString(), QStringLiteral("2 noites"));
  const QJsonArray types = snapshot["hospedagem"].toObject()["tipos"].toArray();
  // Only the two lodging types; the camping areas are filtered out by `modalidade`.
  ASSERT_EQ(types.size(), 2);
  const QJsonObject suite = types[0].toObject();
  // Capacity uses the total of 3, the bed type, and the size with a decimal comma.
  EXPECT_EQ(suite["capacidade"].toString(), QStringLiteral("Até 3 pessoas · Casal · 22,5m²"));
  EXPECT_EQ(suite["planoRotulo"].toString(), QStringLiteral("Flexível"));
  const QJsonObject price = suite["preco"].toObject();
  // 440 is two nights at the rate for two (2 × 200 plus 10 %), so the default search occupancy
  // prices two persons.
  EXPECT_DOUBLE_EQ(price["cartao"].toDouble(), 440);
  EXPECT_FALSE(price["promo"].toBool());
  EXPECT_DOUBLE_EQ(price["pix"].toDouble(), 418);
  EXPECT_EQ(price["pixRotulo"].toString(), QStringLiteral("PIX (-5%)"));
  EXPECT_EQ(price["detalhe"].toString(), QStringLiteral("2× · imposto incl. · 2 restantes"));
  // No rate: "Sem tarifa", nothing to add.
  EXPECT_TRUE(types[1].toObject()["preco"].isNull());

  // 3 adults and 1 child make 4, more than "Suíte" (3 in all) or "Cabana" (2 adults) holds, so no
  // type is listed.
  ASSERT_TRUE(forms.setSearchOccupancy(TypedOccupancy{3, 1, {}}));
  snapshot = forms.snapshot();
  EXPECT_TRUE(snapshot["hospedagem"].toObject()["tipos"].toArray().isEmpty());
  EXPECT_EQ(snapshot["hospedagem"].toObject()["mensagem"].toString(),
            QStringLiteral("Nenhuma acomodação comporta 4 pessoa(s)."));
  // The page's own copy follows the forms.
  EXPECT_EQ(published, forms.snapshot());
}

// Camping: the checks of "Adicionar" in order, and one reservation per camping order.
TEST_F(StayFormsTest, CampingAddsOneCheckedLine) {
  struct Case {
    const char *name;
    bool customer;
    bool plan;
    const char *checkout;
    const char *area;
    const char *message;
  };
  // The cases follow the order of the checks. The last two have stays of 1 night (10→11) and 2
  // nights (10→12); the "vaga" case needs 3.
  const Case cases[] = {
      {"no customer", false, false, "", "seco", "Selecione o cliente primeiro"},
      {"no camping plan", true, false, "", "seco",
       "Configure as tarifas de camping antes de vender"},
      {"no stay", true, true, "", "seco", "Defina check-in e check-out"},
      {"no rate", true, true, "2025-01-11", "seco", "Área sem tarifa"},
      {"below the minimum stay", true, true, "2025-01-12", "vaga", "Estadia mínima de 3 noites."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Park t;
    // Empties every plan, so no camping plan exists.
    if (!c.plan) t.rows.tables["planos_tarifarios"] = {};
    t.open(sales::KindChoice::Camping, c.customer, QStringLiteral("2025-01-10"),
           QString::fromLatin1(c.checkout));
    // An empty checkout in the case means no stay, cleared explicitly with a null checkout.
    if (QByteArray(c.checkout).isEmpty()) {
      ASSERT_TRUE(t.forms.setStay(QStringLiteral("2025-01-10"), std::nullopt));
    }
    EXPECT_EQ(t.forms.addCamping(QString::fromLatin1(c.area)), false);
    EXPECT_EQ(t.errors(), QStringList{QString::fromUtf8(c.message)});
    EXPECT_TRUE(t.items().isEmpty());
  }

  open(sales::KindChoice::Camping);
  // Two adults and two children aged 3 and 9.
  ASSERT_TRUE(forms.setCampingOccupancy(TypedOccupancy{2, 2, {3, 9}}));
  QJsonArray areas = forms.snapshot()["camping"].toObject()["areas"].toArray();
  ASSERT_EQ(areas.size(), 3);
  // "Até 12" is the area's `max_ocupacao_total`.
  EXPECT_EQ(areas[0].toObject()["descricao"].toString(),
            QStringLiteral("Até 12 pessoas · por pessoa"));
  // Two adults at 50 and the child of 9 at 20 (the child of 3 is free), for two nights.
  EXPECT_DOUBLE_EQ(areas[0].toObject()["total"].toDouble(), 240);
  // Two nights fall below the three-night minimum, so the area shows the minimum instead of a
  // price.
  EXPECT_EQ(areas[1].toObject()["precoTexto"].toString(), QStringLiteral("Mín. 3 noites"));
  EXPECT_EQ(areas[2].toObject()["precoTexto"].toString(), QStringLiteral("Sem tarifa"));
  EXPECT_TRUE(areas[0].toObject()["podeAdicionar"].toBool());

  // A camping line adds without a success toast, unlike a room line.
  ASSERT_EQ(forms.addCamping(QStringLiteral("bosque")), true);
  EXPECT_TRUE(notifier.toasts.isEmpty());
  ASSERT_EQ(items().size(), 1);
  const sales::LodgingItem &line = items()[0];
  // The id is "camping-", the clock's `nowMs()`, and one to six digits.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^camping-%1-\\d{1,6}$").arg(harness.clock.nowMs()))
                  .match(line.itemId)
                  .hasMatch())
      << line.itemId.toStdString();
  EXPECT_EQ(line.planoNome, QStringLiteral("Camping"));
  EXPECT_EQ(line.planoTarifarioId, QStringLiteral("acamp"));
  EXPECT_DOUBLE_EQ(line.valorReservaSemImposto, 240);
  // 264 is 240 plus 10 % tax. PIX gives the same total because "Camping" has no PIX discount.
  EXPECT_DOUBLE_EQ(line.valorReservaComImposto, 264);
  EXPECT_DOUBLE_EQ(*line.valorReservaComImpostoPix, 264);
  EXPECT_EQ(line.outros["modalidade"].toString(), QStringLiteral("camping"));
  EXPECT_EQ(line.outros["numVagas"].toInt(), 1);
  // All four guests count, the free child of 3 included.
  EXPECT_EQ(line.outros["quantidadeConsumida"].toInt(), 4);
  const QJsonObject guest = line.outros["hospede"].toObject();
  EXPECT_EQ(guest["nome"].toString(), QStringLiteral("MARIA da silva"));
  // Here the phone comes from the customer's `whatsapp`.
  EXPECT_EQ(guest["telefone"].toString(), QStringLiteral("(11) 98888-7777"));
  EXPECT_EQ(guest["cpf"].toString(), QStringLiteral("12345678909"));

  // A camping order holds one reservation: "Adicionar" is off on every area and refused.
  areas = forms.snapshot()["camping"].toObject()["areas"].toArray();
  for (const auto &area : areas) EXPECT_FALSE(area.toObject()["podeAdicionar"].toBool());
  // A second area is refused even though "vaga" is a different area.
  const auto second = call(QStringLiteral("camping.add"), object(R"({"acomodacaoId": "vaga"})"));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, QStringLiteral("indisponivel"));
  EXPECT_EQ(items().size(), 1);
  EXPECT_EQ(forms.snapshot()["carrinho"]
                .toObject()["itens"]
                .toArray()[0]
                .toObject()["detalhe"]
                .toString(),
            QStringLiteral("2 adulto(s) · 2 criança(s) · 2 noite(s)"));
}

// Malformed arguments change nothing, neither the forms nor the sale.
TEST_F(StayFormsTest, MalformedArgumentsAreRefusedBeforeAnythingChanges) {
  open();
  // An open panel gives the forms some state that a bad command could disturb.
  ASSERT_TRUE(forms.toggleRoom(QStringLiteral("std")));
  const auto before = forms.snapshot();
  const auto draft = screen.data();
  struct Case {
    const char *command;
    const char *args;
  };
  // Each case has one flaw: a non-ISO date, a missing or string-typed count or age, a missing
  // field, a number where text is expected, an unknown or badly formatted guest field, or an empty
  // id.
  const Case cases[] = {
      {"lodging.setStay", R"({"checkin": "10/01/2025", "checkout": "2025-01-12"})"},
      {"lodging.setOccupancy", R"({"adultos": 2})"},
      {"lodging.setOccupancy", R"({"adultos": 2, "criancas": 1, "idades": ["7"]})"},
      {"lodging.setRoomOccupancy", R"({"adultos": "2", "criancas": 0})"},
      {"lodging.choosePlan", R"({"acomodacaoId": "std"})"},
      {"lodging.toggleRoom", R"({})"},
      {"lodging.setGuest", R"({"campos": {"nome": "Ana", "cpf": 123}})"},
      {"lodging.setGuest", R"({"campos": {"nome": "Ana", "valor": "1"}})"},
      {"lodging.setGuest", R"({"campos": {"nome": "Ana", "data_nascimento": "01/05/1990"}})"},
      {"lodging.setObservations", R"({"texto": 5})"},
      {"lodging.removeItem", R"({"itemId": ""})"},
      {"camping.add", R"({"acomodacaoId": 1})"},
  };
  for (const auto &c : cases) {
    const auto result = call(QString::fromLatin1(c.command), object(c.args));
    ASSERT_FALSE(result) << c.command << " " << c.args;
    // Every case fails with the same code, whatever the command.
    EXPECT_EQ(result.error().code, QStringLiteral("argumento_invalido")) << c.command;
  }
  // Neither the forms nor the sale draft changed after all the refused calls.
  EXPECT_EQ(forms.snapshot(), before);
  EXPECT_EQ(screen.data(), draft);
}
