/*
 * Drives the sale screen through its registered commands, as the page would. Each command is
 * invoked by name on a `CommandRegistry` wired to a `SnapshotChannel`. Every published `sale`
 * event is folded into a local copy of the screen state: a full snapshot replaces it and a patch
 * is applied to it. The tests then check that bad arguments, missing permissions and unknown
 * targets are refused with a code and leave the sale unchanged. They also check that every change
 * publishes a snapshot and that destructive steps wait for the notifier's answer.
 */
#include "app/sales/screen/sale_commands.h"
#include "app/platform/command_registry.h"
#include "app/platform/json_patch.h"
#include "screen_fixture.h"

#include <QCoroTask>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velatto::sales;
using namespace sale_fixtures;
using velatto::platform::CommandRegistry;
using velatto::platform::CommandResult;

namespace {

// Parses a JSON object literal; text that is not an object yields an empty object.
QJsonObject json(const char *text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

}  // namespace

// The base `ScreenTest` supplies the screen, the notifier stub and the `openAs` and `addTickets`
// helpers used below.
class SaleCommands : public ScreenTest {
 protected:
  // Every `sale` event is applied as the page applies it, and the result kept.
  SaleCommands() {
    // Commands are registered before the event hook is connected, so only events from calls made
    // in the tests are recorded.
    registerSaleCommands(registry_, channel_, screen());
    QObject::connect(
        &registry_, &CommandRegistry::event,
        [this](const QString &topic, const QJsonValue &payload) {
          if (topic != u"sale") return;
          const auto event = payload.toObject();
          // A `full` event resets the copy. A patch is applied to whatever the copy holds, so
          // patches are only meaningful after a full snapshot or from the empty start.
          current_ =
              event.contains("full")
                  ? event.value("full").toObject()
                  : velatto::platform::json_patch::apply(current_, event.value("patch")).toObject();
          // Every event's resulting state is kept, so a test can count publications as well as
          // read the latest one.
          snapshots_.append(current_);
        });
  }

  // Runs the command synchronously and returns its result or its error code.
  CommandResult call(const QString &name, const QJsonObject &args = {}) {
    return QCoro::waitFor(registry_.invoke(name, args));
  }

  CommandRegistry registry_;
  // Must stay declared after `registry_`: it is built from the registry, and members are
  // constructed in declaration order.
  velatto::platform::SnapshotChannel channel_{registry_};
  QJsonObject current_;
  QList<QJsonObject> snapshots_;
};

TEST_F(SaleCommands, MalformedArgumentsAreRefusedWithoutTouchingTheSale) {
  openAs();
  addTickets(2, 40);
  const QString itemId = screen().draft().itens[0].itemId;
  const auto before = screen().data();
  // Adds the real line id to the arguments, so each case fails only on its malformed field and not
  // on an unknown item.
  const auto withItem = [&](const char *text) {
    auto args = json(text);
    args.insert("itemId", itemId);
    return args;
  };
  struct Case {
    const char *command;
    QJsonObject args;
  };
  // Each case keeps the right command but breaks one argument. The breaks are an unaccepted step
  // or hour value, a value of the wrong JSON type, a participant without an index, a date not in
  // ISO form, or an unknown mode or payment method.
  const Case cases[] = {
      {"sale.adjustQuantity", withItem(R"({"passo": 2})")},
      {"sale.setUnitPrice", withItem(R"({"preco": {"valor": 1}})")},
      {"sale.updateParticipant", withItem(R"({"campos": {"nome": "Ana"}})")},
      {"sale.updateParticipant",
       withItem(R"({"index": 0, "campos": {"dataNascimento": "06/12/2020"}})")},
      {"sale.updateParticipant", withItem(R"({"index": 0, "campos": {"nome": 7}})")},
      {"sale.setDiscountMode", json(R"({"modo": "dobrar"})")},
      {"sale.setChargingMode", json(R"({"modo": "pix"})")},
      {"sale.setLinkValidity", json(R"({"horas": 5})")},
      {"sale.setQuoteValidity", json(R"({"horas": "48"})")},
      {"sale.setPaymentMethod", json(R"({"forma": "cheque"})")},
      {"sale.setManualDiscount", json(R"({"texto": ["15"]})")},
  };
  // Earlier snapshots from `openAs` and `addTickets` are dropped, so any snapshot after this line
  // would come from a refused call.
  snapshots_.clear();
  for (const auto &c : cases) {
    const auto result = call(QString::fromLatin1(c.command), c.args);
    ASSERT_FALSE(result) << c.command << " " << QJsonDocument(c.args).toJson().constData();
    EXPECT_EQ(result.error().code, QStringLiteral("argumento_invalido")) << c.command;
  }
  EXPECT_EQ(screen().data(), before);
  EXPECT_TRUE(snapshots_.isEmpty());
}

TEST_F(SaleCommands, EveryChangePublishesTheSnapshot) {
  openAs();
  snapshots_.clear();
  addTickets(2, 40);
  // Adding two tickets publishes exactly one snapshot, not one per ticket.
  ASSERT_EQ(snapshots_.size(), 1);
  const auto &snapshot = snapshots_.last();
  EXPECT_EQ(snapshot.value("rascunho").toObject().value("itens").toArray().size(), 1);
  // Two tickets at 40 give a subtotal of 80.
  EXPECT_DOUBLE_EQ(snapshot.value("totals").toObject().value("subtotal").toDouble(), 80);
  EXPECT_EQ(snapshot.value("participants").toObject().value("total").toInt(), 2);
  EXPECT_EQ(snapshot.value("participants").toObject().value("notice").toString(),
            QStringLiteral("Preencha o nome das 2 pessoas restantes antes de finalizar."));
  EXPECT_TRUE(snapshot.value("dirty").toBool());
  EXPECT_EQ(notifier_.texts(velatto::platform::ToastKind::Success),
            QStringList{QStringLiteral("Inteira × 2 adicionado")});

  // The manual discount accepts a comma as decimal separator: "15,5" becomes 15.5.
  ASSERT_TRUE(call("sale.setManualDiscount", json(R"({"texto": "15,5"})")));
  EXPECT_DOUBLE_EQ(snapshots_.last().value("totals").toObject().value("manual").toDouble(), 15.5);
  // The on-demand snapshot equals the last published one, so a page that only reads patches stays
  // in step.
  EXPECT_EQ(call("sale.snapshot")->toObject(), snapshots_.last());
}

TEST_F(SaleCommands, RefusalsCarryTheirReason) {
  // Only creating sales and generating links is allowed, so price edits, immediate charging and
  // courtesy payments are refused.
  openAs("t1", "u1", permissionsWith({"venda.create", "venda.gerar_link"}));
  addTickets(2, 40);
  const auto itemId = screen().draft().itens[0].itemId;
  struct Case {
    const char *command;
    QJsonObject args;
    const char *code;
  };
  const Case cases[] = {
      {"sale.setUnitPrice", QJsonObject{{"itemId", itemId}, {"preco", 1}}, "sem_permissao"},
      {"sale.setChargingMode", json(R"({"modo": "imediato"})"), "sem_permissao"},
      {"sale.setPaymentMethod", json(R"({"forma": "cortesia"})"), "sem_permissao"},
      {"sale.removeLine", json(R"({"itemId": "nao-existe"})"), "nao_encontrado"},
      {"sale.removeCombo", json(R"({"grupoId": "nao-existe"})"), "nao_encontrado"},
      {"sale.comprarTudo", {}, "comando_desconhecido"},
  };
  for (const auto &c : cases) {
    const auto result = call(QString::fromLatin1(c.command), c.args);
    ASSERT_FALSE(result) << c.command;
    EXPECT_EQ(result.error().code, QString::fromLatin1(c.code)) << c.command;
  }
  // Quote mode needs no extra permission, unlike the immediate mode refused above.
  EXPECT_TRUE(call("sale.setChargingMode", json(R"({"modo": "cotacao"})")));
  EXPECT_EQ(screen().draft().modo, ChargingMode::Cotacao);
}

TEST_F(SaleCommands, ClearingTheCartAsksFirst) {
  openAs();
  addTickets(2, 40);
  // The notifier stub answers the confirmation with this value.
  notifier_.answer = false;
  // Refusing the question leaves the one line in the cart.
  EXPECT_EQ(call("sale.clearCart")->toObject().value("cleared").toBool(), false);
  EXPECT_EQ(screen().draft().itens.size(), 1);
  ASSERT_EQ(notifier_.questions.size(), 1);
  const auto &question = notifier_.questions[0];
  EXPECT_EQ(question.title, QStringLiteral("Limpar carrinho?"));
  EXPECT_EQ(question.description,
            QStringLiteral("Todos os itens, descontos e cupons serão removidos. Esta ação não pode "
                           "ser desfeita."));
  EXPECT_EQ(question.confirmLabel, QStringLiteral("Limpar tudo"));
  EXPECT_EQ(question.cancelLabel, QStringLiteral("Cancelar"));
  EXPECT_TRUE(question.destructive);

  notifier_.answer = true;
  EXPECT_EQ(call("sale.clearCart")->toObject().value("cleared").toBool(), true);
  EXPECT_TRUE(screen().draft().itens.isEmpty());
  // Nothing left: nothing to ask.
  EXPECT_EQ(call("sale.clearCart")->toObject().value("cleared").toBool(), false);
  EXPECT_EQ(notifier_.questions.size(), 2);
}

TEST_F(SaleCommands, ChoosingAKindThatEmptiesTheCartNeedsConfirmation) {
  openAs();
  // Both product kinds are sellable, so switching to camping must empty the cart of tickets.
  screen().setSoldKinds({true, true});
  addTickets(2, 40);
  notifier_.answer = false;
  EXPECT_FALSE(
      call("sale.chooseKind", json(R"({"tipo": "camping"})"))->toObject().value("chosen").toBool());
  // A refused confirmation leaves no kind chosen.
  EXPECT_EQ(screen().draft().tipoProduto, ProductKind::None);
  notifier_.answer = true;
  EXPECT_TRUE(
      call("sale.chooseKind", json(R"({"tipo": "camping"})"))->toObject().value("chosen").toBool());
  EXPECT_EQ(screen().draft().hospedagem.modalidade, LodgingMode::Camping);
  EXPECT_TRUE(screen().draft().itens.isEmpty());
  const auto steps = snapshots_.last().value("steps").toArray();
  // The step list shows the chosen kind as its third entry.
  EXPECT_EQ(steps.at(2).toObject().value("label").toString(), QStringLiteral("Camping"));
}

TEST_F(SaleCommands, LinksLeaveOnlyAfterTheQuestionWhileWorkIsUnsaved) {
  openAs();
  // Asks whether leaving for `href` from the fixed current URL needs a question; the current URL
  // carries a query and a fragment.
  const auto check = [&](const char *href) {
    return call("sale.checkLink",
                QJsonObject{{"url", "velatto://app/painel/vendas?x=1#topo"}, {"href", href}})
        ->toObject()
        .value("ask")
        .toBool();
  };
  EXPECT_FALSE(check("/painel"));  // nothing unsaved yet
  addTickets(2, 40);
  EXPECT_TRUE(check("/painel"));
  // Same path and query, only a new fragment: this does not leave the page, so nothing is asked.
  EXPECT_FALSE(check("/painel/vendas?x=1#resumo"));
  // With work unsaved, the answer also carries the dialog to show.
  const auto answer = call("sale.checkLink", QJsonObject{{"url", "velatto://app/painel/vendas"},
                                                         {"href", "/painel/pedidos"}});
  EXPECT_EQ(answer->toObject().value("dialog").toObject().value("title").toString(),
            QStringLiteral("Sair sem salvar?"));
}
