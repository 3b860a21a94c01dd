/*
 * Checks two outputs of the sale screen: the step bar that stepBar derives from a draft, and the
 * JSON that SaleScreen::snapshot hands the page. The step-bar test is a table. Each row builds a
 * fresh SaleDraft through a lambda, passes it to stepBar with the kind-step and participants
 * flags, and compares only the list of step states. The snapshot tests run on the ScreenTest
 * fixture, so openAs must run before a snapshot is read. After that, each change made through the
 * screen shows up in the next snapshot.
 */
#include "app/sales/screen/step_bar.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

using namespace velatto::sales;
using namespace sale_fixtures;

TEST(StepBar, AStepIsActiveWhenTheOneBeforeIsDone) {
  using S = StepState;
  // One row of the table: the edits to make to the draft, the two flags for stepBar, and the
  // expected state of each step in order. The length of that list also checks how many steps
  // appear: three when kindStep is false, four when it is true.
  struct Case {
    const char *name;
    std::function<void(SaleDraft &)> build;
    bool kindStep;
    bool participantsComplete;
    QList<S> states;
  };
  const Case cases[] = {
      {"nothing yet",
       [](SaleDraft &) {},
       true,
       true,
       {S::Active, S::Pending, S::Pending, S::Pending}},
      {"customer chosen",
       [](SaleDraft &d) { d.cliente = QJsonObject{}; },
       true,
       true,
       {S::Done, S::Active, S::Pending, S::Pending}},
      {"without the kind step the product follows the customer",
       [](SaleDraft &d) { d.cliente = QJsonObject{}; },
       false,
       true,
       {S::Done, S::Active, S::Pending}},
      {"tickets with someone incomplete",
       [](SaleDraft &d) {
         d.cliente = QJsonObject{};
         d.tipoProduto = ProductKind::Ingressos;
         // With one ticket line but participantsComplete false, the third step stays Active rather
         // than Done.
         addLine(d, "a", 10);
       },
       true,
       false,
       {S::Done, S::Done, S::Active, S::Pending}},
      {"charging mode chosen early",
       [](SaleDraft &d) {
         d.cliente = QJsonObject{};
         // The expected states show the last step Done while the second is still Active, so a
         // later step can be done before an earlier one.
         d.modo = ChargingMode::Link;
       },
       false,
       true,
       {S::Done, S::Active, S::Done}},
      {"a stay needs both days",
       [](SaleDraft &d) {
         d.cliente = QJsonObject{};
         d.tipoProduto = ProductKind::Hospedagem;
         d.hospedagem.itens.append(LodgingItem{});
         // Only the check-in day is set, so the lodging step stays Active.
         d.hospedagem.checkin = QStringLiteral("2025-12-20");
       },
       true,
       true,
       {S::Done, S::Done, S::Active, S::Pending}},
  };
  // Every row starts from a default draft, so no edits leak from one row to the next.
  for (const auto &c : cases) {
    SaleDraft draft;
    c.build(draft);
    QList<S> states;
    for (const auto &step : stepBar(draft, c.kindStep, c.participantsComplete))
      states.append(step.state);
    // The row name goes into the failure message so a failing row can be identified.
    EXPECT_EQ(states, c.states) << c.name;
  }
  // Camping modality renames the third step. The charging step moves to fourth and carries number
  // 4, so step numbers start at 1.
  SaleDraft camping;
  camping.tipoProduto = ProductKind::Hospedagem;
  camping.hospedagem.modalidade = LodgingMode::Camping;
  const auto steps = stepBar(camping, true, true);
  EXPECT_EQ(steps[2].label, QStringLiteral("Camping"));
  EXPECT_EQ(steps[3].label, QStringLiteral("Cobrança"));
  EXPECT_EQ(steps[3].number, 4);
}

// Empty subclass that gives the snapshot tests their own suite name over ScreenTest's setup.
class Snapshot : public ScreenTest {};

TEST_F(Snapshot, TellsThePageWhatThePermissionsOpen) {
  // Only create, immediate charging and courtesy are granted, with 10 as the discount percentage
  // argument.
  openAs("t1", "u1",
         permissionsWith({"venda.create", "venda.cobrar_imediato", "venda.cortesia"}, 10));
  const auto allowed = screen().snapshot().value("allowed").toObject();
  // Each charging mode is allowed by its own permission. Only immediate charging is granted, so
  // link and quote read false.
  EXPECT_EQ(allowed.value("chargingModes").toObject(),
            (QJsonObject{{"imediato", true}, {"link", false}, {"cotacao", false}}));
  // overridePrice and clearCart stay false because their permissions are not in the list.
  EXPECT_FALSE(allowed.value("overridePrice").toBool());
  EXPECT_TRUE(allowed.value("courtesy").toBool());
  EXPECT_FALSE(allowed.value("finalizeBlockedByPermissions").toBool());
  EXPECT_EQ(allowed.value("discountPercentLimit").toDouble(), 10);
  EXPECT_FALSE(allowed.value("clearCart").toBool());

  // New permissions take effect in the next snapshot without reopening the screen. Without
  // venda.create, finalizing is reported as blocked.
  screen().setPermissions(permissionsWith({"venda.cobrar_imediato"}));
  EXPECT_TRUE(screen()
                  .snapshot()
                  .value("allowed")
                  .toObject()
                  .value("finalizeBlockedByPermissions")
                  .toBool());
}

TEST_F(Snapshot, ShowsWhoMustFillWhat) {
  openAs();
  screen().selectDay(QStringLiteral("2025-12-20"));
  // Two tickets give two participants; only the first, index 0, is filled in below.
  const auto itemId = addTickets(2);
  ParticipantChanges changes;
  changes.nome = QStringLiteral("Ana");
  changes.dataNascimento = QStringLiteral("2000-01-01");
  ASSERT_TRUE(screen().updateParticipant(itemId, 0, changes));
  const auto snapshot = screen().snapshot();
  const auto participants = snapshot.value("participants").toObject();
  // One of the two participants has all required fields filled in, so complete is 1.
  EXPECT_EQ(participants.value("complete").toInt(), 1);
  const auto people = participants.value("people").toArray();
  // The untouched second person still lists both fields it needs.
  EXPECT_EQ(people.at(1).toObject().value("required").toArray(),
            (QJsonArray{"nome", "data_nascimento"}));
  // A group key joins the ticket type id and the day with a bar.
  EXPECT_EQ(snapshot.value("groups").toArray().at(0).toObject().value("key").toString(),
            QStringLiteral("tipo-a|2025-12-20"));
  EXPECT_EQ(snapshot.value("selectedDay").toString(), QStringLiteral("2025-12-20"));
}
