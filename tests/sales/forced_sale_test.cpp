/*
 * Tests the reason field a forced sale asks for, then the counter's forced-sale dialog as the
 * catalogue commands drive it. The ReasonField tests work on the field alone; the CounterTest
 * cases build a SalesCounter over the scripted catalogue backend, open it with a set of rights,
 * invoke commands through the registry and check the draft, the notifier's toasts and
 * "forcedSale.snapshot". A confirmed or cancelled dialog finishes its work on the event loop, so
 * each test runs processEvents before looking at the draft. Forced additions leave one
 * ForcedSaleRecord per "type|day" key in the draft's overrides.
 */
#include "app/sales/checkout/reason_field.h"
#include "app/sales/screen/catalogue_commands.h"
#include "app/sales/screen/sales_counter.h"
#include "catalogue_fixture.h"
#include "fake_notifier.h"
#include "sale_fixtures.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velatto::sales;
using namespace catalogue_fixture;
using sale_fixtures::permissionsWith;
using velatto::platform::ToastKind;

namespace {

// A catalogue-mode list whose "Outros" needs `minimum` characters; the entries flagged true are
// "Outros" and "Sistema", and AListWithAMinimumForOthers shows the flagged one other than "Outros"
// is never offered.
ReasonList catalogueList(int minimum) {
  return ReasonList{ReasonConfig{ReasonMode::Catalogo, minimum},
                    {Reason{"r-outros", "Outros", true}, Reason{"r-grupo", "Grupo escolar", false},
                     Reason{"r-auto", "Autorização", false}, Reason{"r-sis", "Sistema", true}}};
}

}  // namespace

// An empty ReasonList has no configuration, so the field falls back to free typing. Until setList
// it is loading and invalid, blank text stays invalid, the value comes back trimmed ("  x " gives
// "x") and free text shows no character counter.
TEST(ReasonField, FreeTextWithoutConfigurationTakesAnyNonBlankReason) {
  ReasonField field;
  EXPECT_TRUE(field.loading());
  EXPECT_FALSE(field.valid());
  field.setList(ReasonList{});
  EXPECT_TRUE(field.typing());
  field.type("   ");
  EXPECT_FALSE(field.valid());
  field.type("  x ");
  EXPECT_TRUE(field.valid());
  EXPECT_EQ(field.value(), QStringLiteral("x"));
  EXPECT_FALSE(field.counter());
}

TEST(ReasonField, AListWithAMinimumForOthers) {
  ReasonField field;
  field.setList(catalogueList(10));
  QStringList names;
  for (const auto &reason : field.choices()) names << reason.nome;
  // Built-in reasons other than "Outros" are not offered; "Outros" comes last.
  EXPECT_EQ(names, (QStringList{"Autorização", "Grupo escolar", "Outros"}));
  EXPECT_FALSE(field.valid());

  // A catalogue reason other than "Outros" is valid as soon as it is chosen and needs no typing.
  ASSERT_TRUE(field.choose("r-grupo"));
  EXPECT_TRUE(field.valid());
  EXPECT_EQ(field.value(), QStringLiteral("Grupo escolar"));
  EXPECT_FALSE(field.typing());

  ASSERT_TRUE(field.choose("r-outros"));
  // "Outros" switches to typing; "Fila" has 4 characters against a minimum of 10, so the counter
  // reads 4/10 and marks it too short.
  field.type("Fila");
  EXPECT_FALSE(field.valid());
  ASSERT_TRUE(field.counter());
  EXPECT_EQ(field.counter()->text, QStringLiteral("Mínimo de 10 caracteres (4/10)"));
  EXPECT_TRUE(field.counter()->tooShort);
  // "Fila enorme na bilheteria" has 25 characters, past the minimum, so the counter turns into the
  // plain "25/10 caracteres" form.
  field.type("Fila enorme na bilheteria");
  EXPECT_TRUE(field.valid());
  EXPECT_EQ(field.counter()->text, QStringLiteral("25/10 caracteres"));

  // Another choice empties the typed text; unknown ids are refused.
  ASSERT_TRUE(field.choose("r-auto"));
  EXPECT_EQ(field.snapshot().value("texto").toString(), QString());
  // "r-sis" is in the list but not among the choices, so it is refused just like an id the list
  // never had.
  EXPECT_FALSE(field.choose("r-sis"));
  EXPECT_FALSE(field.choose("forjado"));
}

// The second argument to setList is the value already saved: empty selects nothing, a text equal
// to a reason's name selects that reason, and any other text opens on "Outros" with that text
// typed in.
TEST(ReasonField, OpensOnTheCurrentValue) {
  struct Case {
    const char *current;
    const char *choice;
    const char *typed;
  };
  const Case cases[] = {{"", "", ""},
                        {"Grupo escolar", "r-grupo", ""},
                        {"Chuva forte no parque", "r-outros", "Chuva forte no parque"}};
  for (const auto &c : cases) {
    ReasonField field;
    field.setList(catalogueList(0), c.current);
    const auto snapshot = field.snapshot();
    EXPECT_EQ(snapshot.value("escolha").toString(), QString::fromUtf8(c.choice)) << c.current;
    EXPECT_EQ(snapshot.value("texto").toString(), QString::fromUtf8(c.typed)) << c.current;
  }
}

namespace {

// The counter with its catalogue, over the scripted backend: a passport of today with 3 left
// whose sales close in an hour, and a boat ride of today whose sales closed.
class CounterTest : public ::testing::Test {
 protected:
  CounterTest() {
    auto &b = h_.backend;
    b.types.insert("passaporte", CatalogueBackend::type("passaporte", "Passaporte"));
    b.types.insert("barco", CatalogueBackend::type("barco", "Barco"));
    // The passport's sales close one hour after the manual clock's current time;
    // ClosingIsCheckedAgainBeforeFinalizing moves the clock past this instant.
    const QString inAnHour = QDateTime::fromMSecsSinceEpoch(clock().nowMs() + 3'600'000, Qt::UTC)
                                 .toString(Qt::ISODateWithMs);
    // The boat's closing instant is already a minute in the past, so its sales are closed from the
    // start.
    const QString aMinuteAgo = QDateTime::fromMSecsSinceEpoch(clock().nowMs() - 60'000, Qt::UTC)
                                   .toString(Qt::ISODateWithMs);
    b.days.append({"disp-p",
                   "passaporte",
                   h_.day(0),
                   3,
                   100,
                   inAnHour,
                   {{"inteira", "Inteira", 100, {}}, {"meia", "Meia", 50, {}}}});
    b.days.append(
        {"disp-b", "barco", h_.day(0), 10, 10, aMinuteAgo, {{"barco", "Adulto", 30, {}}}});
    // The backend's reason configuration is catalogue mode with a 10-character minimum, and it
    // offers only "Outros" and "Grupo escolar".
    b.reasonConfig = QJsonObject{{"id", "cfg"}, {"modo", "catalogo"}, {"min_caracteres", 10}};
    b.reasons =
        QJsonArray{QJsonObject{{"id", "r-outros"}, {"nome", "Outros"}, {"imutavel", true}},
                   QJsonObject{{"id", "r-grupo"}, {"nome", "Grupo escolar"}, {"imutavel", false}}};
    counter_ = std::make_unique<SalesCounter>(
        SalesCounter::Services{h_.sales(), clock(), notifier_, storage_, nullptr, nullptr,
                               journalDir_.filePath("journal.json"), false});
    // The commands are registered on the counter so the tests drive it only through `call`, as the
    // screen would.
    registerCatalogueCommands(registry_, channel_, *counter_);
  }

  velatto::platform::ManualClock &clock() { return h_.harness.clock; }

  // Called again inside a test to reopen the counter with other rights.
  void openAs(const velatto::session::PermissionState &permissions) {
    counter_->setPermissions(permissions);
    counter_->setIdentity(kTenant, "u1");
    counter_->screen().open();
  }

  // Blocks on the command's coroutine and returns its result or its error.
  velatto::platform::CommandResult call(const QString &name, const QJsonObject &args = {}) {
    return QCoro::waitFor(registry_.invoke(name, args));
  }

  // Opens the ticket, sets its lots' quantities and presses "Adicionar".
  QJsonObject add(const QString &ticket, const QList<std::pair<QString, int>> &lots) {
    EXPECT_TRUE(call("catalogue.selectDay", {{"data", h_.day(0)}}));
    EXPECT_TRUE(call("catalogue.toggleTicket", {{"tipoIngressoId", ticket}}));
    for (const auto &[lot, quantity] : lots) {
      EXPECT_TRUE(call("catalogue.setLotQuantity", {{"loteId", lot}, {"quantidade", quantity}}));
    }
    const auto answer = call("catalogue.add", {{"data", h_.day(0)}, {"tipoIngressoId", ticket}});
    // An error becomes {"erro": code}, so callers can read "status" from the answer either way; it
    // is simply absent on failure.
    return answer ? answer->toObject() : QJsonObject{{"erro", answer.error().code}};
  }

  CatalogueHarness h_;
  QTemporaryDir journalDir_;
  FakeNotifier notifier_;
  velatto::platform::MemoryStorage storage_;
  velatto::platform::CommandRegistry registry_;
  velatto::platform::SnapshotChannel channel_{registry_};
  std::unique_ptr<SalesCounter> counter_;
};

// Both override rights: over the stock and past the closing.
const QStringList kManager = {"pdv.override_estoque", "pdv.override_encerramento"};

}  // namespace

TEST_F(CounterTest, AddingNamesTheTicketAndTheCorePricesIt) {
  openAs(permissionsWith({}));
  // Two lots of one ticket give two draft lines; Inteira is 2 × 100 = 200 in total.
  const auto answer = add("passaporte", {{"inteira", 2}, {"meia", 1}});
  EXPECT_EQ(answer.value("status").toString(), QStringLiteral("adicionado"));
  const auto &draft = counter_->screen().draft();
  ASSERT_EQ(draft.itens.size(), 2);
  EXPECT_EQ(draft.itens[0].loteNome, QStringLiteral("Meia"));  // lot order: cheapest first
  EXPECT_DOUBLE_EQ(draft.itens[0].precoUnitario, 50);
  EXPECT_DOUBLE_EQ(draft.itens[1].precoTotal, 200);
  EXPECT_EQ(draft.itens[1].data, h_.day(0));
  EXPECT_EQ(draft.itens[1].disponibilidadeId, QStringLiteral("disp-p"));
  EXPECT_EQ(counter_->screen().selectedDay(), h_.day(0));
  // One success toast per line, in the order the lines were added.
  EXPECT_EQ(notifier_.texts(ToastKind::Success),
            (QStringList{"Passaporte × 1 adicionado", "Passaporte × 2 adicionado"}));
  // No command takes a price or a ticket record any more.
  EXPECT_FALSE(registry_.contains("sale.addTicket"));
  // The add above consumed the chosen quantities, so pressing "Adicionar" again with nothing
  // chosen fails with nada_selecionado.
  EXPECT_EQ(
      call("catalogue.add", {{"data", h_.day(0)}, {"tipoIngressoId", "passaporte"}}).error().code,
      QStringLiteral("nada_selecionado"));
}

TEST_F(CounterTest, ClosedSalesAreRefusedForTheOperatorAndForcedByTheManager) {
  openAs(permissionsWith({}));
  // Without rights the closed boat is refused outright with an error toast, and nothing reaches
  // the draft.
  EXPECT_EQ(add("barco", {{"barco", 2}}).value("status").toString(), QStringLiteral("recusado"));
  EXPECT_EQ(notifier_.texts(ToastKind::Error), QStringList{"Vendas encerradas para esta data."});
  EXPECT_TRUE(counter_->screen().draft().itens.isEmpty());

  openAs(permissionsWith(kManager));
  const auto answer = add("barco", {{"barco", 2}});
  // With rights the answer is "forcarVenda" with the dialog's id; only "encerramento" shows,
  // because 2 boat tickets fit a stock of 10.
  ASSERT_EQ(answer.value("status").toString(), QStringLiteral("forcarVenda"));
  const QString id = answer.value("id").toString();
  const auto dialog = call("forcedSale.snapshot")->toObject();
  EXPECT_EQ(dialog.value("texto").toString(),
            QStringLiteral("Você está prestes a forçar a venda de Barco."));
  EXPECT_TRUE(dialog.contains("encerramento"));
  EXPECT_FALSE(dialog.contains("estoque"));
  EXPECT_EQ(dialog.value("motivo").toObject().value("modo").toString(), QStringLiteral("catalogo"));

  // "Outros" needs ten characters.
  ASSERT_TRUE(call("forcedSale.choose", {{"id", id}, {"motivoId", "r-outros"}}));
  // "Atraso" has 6 characters, short of the 10 that "Outros" needs, so confirming fails; "Atraso
  // do ônibus" has 16 and passes.
  ASSERT_TRUE(call("forcedSale.type", {{"id", id}, {"texto", "Atraso"}}));
  EXPECT_EQ(call("forcedSale.confirm", {{"id", id}}).error().code,
            QStringLiteral("motivo_invalido"));
  ASSERT_TRUE(call("forcedSale.type", {{"id", id}, {"texto", "Atraso do ônibus"}}));
  ASSERT_TRUE(call("forcedSale.confirm", {{"id", id}}));
  QCoreApplication::processEvents();

  const auto &draft = counter_->screen().draft();
  ASSERT_EQ(draft.itens.size(), 1);
  // The record's first flag marks a stock override and the second a closing override; here only
  // the closing was forced.
  EXPECT_EQ(draft.overrides.value("barco|" + h_.day(0)),
            (ForcedSaleRecord{false, true, QStringLiteral("Atraso do ônibus")}));
  EXPECT_FALSE(call("forcedSale.snapshot")->toObject().value("aberto").toBool());
  // A confirmed dialog no longer exists, so its id cannot be confirmed twice.
  EXPECT_EQ(call("forcedSale.confirm", {{"id", id}}).error().code,
            QStringLiteral("nao_encontrado"));
}

TEST_F(CounterTest, OverStockLotsAreForcedTogetherAndCancellingAddsNothing) {
  openAs(permissionsWith({"pdv.override_estoque"}));
  // 2 + 2 over a stock of 3.
  auto answer = add("passaporte", {{"inteira", 2}, {"meia", 2}});
  ASSERT_EQ(answer.value("status").toString(), QStringLiteral("forcarVenda"));
  EXPECT_TRUE(call("forcedSale.snapshot")->toObject().contains("estoque"));
  ASSERT_TRUE(call("forcedSale.cancel", {{"id", answer.value("id")}}));
  QCoreApplication::processEvents();
  EXPECT_TRUE(counter_->screen().draft().itens.isEmpty());

  answer = add("passaporte", {{"inteira", 2}, {"meia", 2}});
  const QString id = answer.value("id").toString();
  // "Grupo escolar" is valid without typed text.
  ASSERT_TRUE(call("forcedSale.choose", {{"id", id}, {"motivoId", "r-grupo"}}));
  ASSERT_TRUE(call("forcedSale.confirm", {{"id", id}}));
  QCoreApplication::processEvents();
  const auto &draft = counter_->screen().draft();
  ASSERT_EQ(draft.itens.size(), 2);
  EXPECT_EQ(draft.overrides.value("passaporte|" + h_.day(0)),
            (ForcedSaleRecord{true, false, QStringLiteral("Grupo escolar")}));

  // Removing the forced lines drops the record: a later ordinary line is not forced by it.
  for (const auto &line : QList<TicketLine>(draft.itens)) {
    ASSERT_TRUE(counter_->screen().removeLine(line.itemId));
  }
  EXPECT_TRUE(counter_->screen().draft().overrides.isEmpty());
}

// The rights are dropped between choosing the reason and confirming. The command still succeeds,
// but the addition is checked again and refused: 5 tickets exceed the stock of 3, so the draft
// stays empty and the stock toast appears.
TEST_F(CounterTest, PermissionsAreCheckedAgainWhenTheReasonComesBack) {
  openAs(permissionsWith({"pdv.override_estoque"}));
  const auto answer = add("passaporte", {{"inteira", 5}});
  const QString id = answer.value("id").toString();
  ASSERT_TRUE(call("forcedSale.choose", {{"id", id}, {"motivoId", "r-grupo"}}));
  counter_->setPermissions(permissionsWith({}));
  ASSERT_TRUE(call("forcedSale.confirm", {{"id", id}}));
  QCoreApplication::processEvents();
  EXPECT_TRUE(counter_->screen().draft().itens.isEmpty());
  EXPECT_EQ(notifier_.texts(ToastKind::Error), QStringList{"Estoque esgotado para este ingresso."});
}

TEST_F(CounterTest, ClosingIsCheckedAgainBeforeFinalizing) {
  openAs(permissionsWith(kManager));
  // Bought while open; the closing instant passes before the sale is concluded.
  ASSERT_EQ(add("passaporte", {{"inteira", 1}}).value("status").toString(),
            QStringLiteral("adicionado"));
  // One passport ticket, with the closing still an hour away, passes the check; then the clock
  // moves two hours and the closing is behind it.
  EXPECT_TRUE(QCoro::waitFor(counter_->recheckClosing()));
  clock().advance(std::chrono::hours(2));

  // Without the right to force it the sale stops with the names.
  counter_->setPermissions(permissionsWith({"pdv.override_estoque"}));
  EXPECT_FALSE(QCoro::waitFor(counter_->recheckClosing()));
  EXPECT_EQ(
      notifier_.texts(ToastKind::Error).last(),
      QStringLiteral("Vendas encerradas para esta data: Passaporte. Remova o item do carrinho."));

  // With it, the dialog asks; confirming forces the closing and the sale goes on.
  counter_->setPermissions(permissionsWith(kManager));
  // With both rights the check suspends on the dialog; processEvents lets the dialog open, and the
  // check is awaited only after confirming.
  auto check = counter_->recheckClosing();
  QCoreApplication::processEvents();
  const auto dialog = call("forcedSale.snapshot")->toObject();
  ASSERT_TRUE(dialog.value("aberto").toBool());
  // Only the closing is asked about, since 1 ticket fits the stock of 3.
  EXPECT_FALSE(dialog.contains("estoque"));
  ASSERT_TRUE(call("forcedSale.choose", {{"id", dialog.value("id")}, {"motivoId", "r-grupo"}}));
  ASSERT_TRUE(call("forcedSale.confirm", {{"id", dialog.value("id")}}));
  EXPECT_TRUE(QCoro::waitFor(std::move(check)));
  EXPECT_EQ(counter_->screen().draft().overrides.value("passaporte|" + h_.day(0)),
            (ForcedSaleRecord{false, true, QStringLiteral("Grupo escolar")}));
  // Once forced, the closing is not asked again.
  EXPECT_TRUE(QCoro::waitFor(counter_->recheckClosing()));
}

TEST_F(CounterTest, AReasonListThatFailsToLoadTakesFreeText) {
  // The reason list fails to load, so after the event loop runs the field stops loading and falls
  // back to free text ("aberto"). There even the two characters of "ok" are accepted, with no
  // catalogue minimum.
  h_.backend.failing.insert("reasons");
  openAs(permissionsWith(kManager));
  const auto answer = add("barco", {{"barco", 1}});
  const QString id = answer.value("id").toString();
  QCoreApplication::processEvents();
  const auto reason = call("forcedSale.snapshot")->toObject().value("motivo").toObject();
  EXPECT_FALSE(reason.value("loading").toBool());
  EXPECT_EQ(reason.value("modo").toString(), QStringLiteral("aberto"));
  ASSERT_TRUE(call("forcedSale.type", {{"id", id}, {"texto", "ok"}}));
  ASSERT_TRUE(call("forcedSale.confirm", {{"id", id}}));
  QCoreApplication::processEvents();
  EXPECT_EQ(counter_->screen().draft().itens.size(), 1);
}
