/*
 * Builds a sale screen, a payment desk and a payment journal over a test harness whose HTTP
 * handler is the terminal fixture. Tests drive sales through the desk's public calls, then read
 * back its snapshot, the screen's payments and the journal. build() can run again to model a
 * restart: the desk is destroyed first, then screen, journal and desk are made anew over the same
 * journal file and storage. Time moves only when a test advances the manual clock, so polling,
 * limits and backoff land on exact steps.
 */
#include "app/sales/payments/payment_desk.h"
#include "app/sales/payments/payment_journal.h"
#include "app/sales/screen/sale_screen.h"
#include "fake_notifier.h"
#include "terminal_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Taking payments at the counter: the registration dialog, charges on the simulated terminal for
// every outcome (the manual clock runs the limits at once), and payments kept through a crash.
using namespace velatto::sales;
using namespace std::chrono_literals;
using terminal_fixture::TerminalBackend;
using velatto::platform::ToastKind;

namespace {

class PaymentDeskTest : public ::testing::Test {
 protected:
  // Every request goes to terminals_, which tests reset or edit between cases.
  PaymentDeskTest() {
    h_.transport.setHandler([this](const velatto::backend::HttpRequest &request) {
      return terminals_.answer(request);
    });
  }

  velatto::platform::ManualClock &clock() { return h_.clock; }
  SalesBackend sales() { return SalesBackend::from(*h_.access); }

  // A fresh screen and desk over the same journal file and session storage (a restart).
  void build() {
    // The desk holds references to the screen and the journal, so it is destroyed before they are
    // replaced.
    desk_.reset();
    screen_ =
        std::make_unique<SaleScreen>(SaleScreen::Services{clock(), notifier_, storage_, nullptr});
    journal_ = std::make_unique<PaymentJournal>(dir_.filePath("journal.json"));
    desk_ = std::make_unique<PaymentDesk>(
        PaymentDesk::Services{sales(), clock(), notifier_, *screen_, *journal_});
    // Administrator rights keep permission checks out of these tests.
    screen_->setPermissions(velatto::session::PermissionState::administrator());
    // As in the program: the session is known before the page opens the screen.
    screen_->setIdentity("t1", "u1");
    desk_->setIdentity("t1", "u1");
    screen_->open();
  }

  // What the window kept (the saved draft) is lost, as in a crash that takes the session along.
  void forgetWindowStorage() {
    for (const auto &key : storage_.keys()) storage_.removeItem(key);
  }

  // A counter sale of one ticket at `price`, paid with `method`.
  void startSale(double price, const QString &method = QStringLiteral("cartao_credito")) {
    // The window storage is cleared and everything rebuilt, so each sale starts on a fresh screen
    // and desk.
    forgetWindowStorage();
    build();
    screen_->selectDay(clock().today().toString(Qt::ISODate));
    TicketAddition addition;
    addition.ingresso.id = QStringLiteral("tipo-a");
    addition.ingresso.nome = QStringLiteral("Inteira");
    addition.ingresso.data = screen_->selectedDay();
    addition.ingresso.estoqueDisponivel = 100;
    // Post-payment collection means no participant needs filling before charging.
    addition.ingresso.modoColetaParticipantes = CollectionMode::PosPagamento;
    // One lot at `price` with quantity 1 makes the balance equal to the price.
    addition.lotes = {{LotOffer{QStringLiteral("l1"), {}, price}, 1}};
    ASSERT_EQ(screen_->addTicket(addition).kind, TicketAdditionResult::Kind::Added);
    screen_->selectCustomer(QJsonObject{{"id", "c1"}, {"nome", "Ana"}}, false);
    ASSERT_TRUE(screen_->setChargingMode(ChargingMode::Imediato));
    ASSERT_TRUE(screen_->setPaymentMethod(method));
  }

  // Opens the dialog in terminal mode and charges the whole balance.
  void chargeAll() {
    ASSERT_TRUE(desk_->open(PaymentDesk::Mode::Terminal));
    ASSERT_TRUE(desk_->confirm());
  }

  [[nodiscard]] QList<RegisteredPayment> payments() const { return screen_->data().pagamentos; }
  [[nodiscard]] QString waitState() const {
    return desk_->snapshot().value("espera").toObject().value("estado").toString();
  }
  [[nodiscard]] QString waitText() const {
    return desk_->snapshot().value("espera").toObject().value("texto").toString();
  }
  // Moves the clock in poll-sized steps, so each wait tick runs.
  void runFor(std::chrono::milliseconds span) {
    // The clock moves in steps of at most one second; 2.5 s, for example, runs as 1 s, 1 s, 0.5 s.
    for (auto left = span; left > 0ms; left -= 1s) clock().advance(std::min(left, 1000ms));
  }

  velatto::testing::BackendHarness h_;
  TerminalBackend terminals_;
  FakeNotifier notifier_;
  velatto::platform::MemoryStorage storage_;
  QTemporaryDir dir_;
  std::unique_ptr<SaleScreen> screen_;
  std::unique_ptr<PaymentJournal> journal_;
  std::unique_ptr<PaymentDesk> desk_;
};

}  // namespace

TEST_F(PaymentDeskTest, SplitBillWithCashAndAManualCard) {
  startSale(100, QStringLiteral("dinheiro"));
  ASSERT_TRUE(desk_->open(PaymentDesk::Mode::Manual));
  auto dialog = desk_->snapshot().value("dialogo").toObject();
  EXPECT_EQ(dialog.value("valorTexto").toString(), QStringLiteral("100,00"));
  EXPECT_EQ(dialog.value("titulo").toString(), QStringLiteral("Pagamento - Dinheiro"));
  EXPECT_FALSE(dialog.value("pedeCodigo").toBool());
  // Splitting 100 three ways charges 33.33 now, and the payer's name is trimmed.
  desk_->split(3);
  desk_->typePayer(QStringLiteral("  João "));
  ASSERT_TRUE(desk_->confirm());
  ASSERT_EQ(payments().size(), 1);
  EXPECT_DOUBLE_EQ(payments().first().valor, 33.33);
  EXPECT_EQ(payments().first().pagadorNome, QStringLiteral("João"));

  ASSERT_TRUE(screen_->setPaymentMethod(QStringLiteral("cartao_credito")));
  ASSERT_TRUE(desk_->open(PaymentDesk::Mode::Manual));
  dialog = desk_->snapshot().value("dialogo").toObject();
  // The balance left is 100 − 33.33 = 66.67, and its three-way split is 22.22.
  EXPECT_EQ(dialog.value("valorTexto").toString(), QStringLiteral("66,67"));
  EXPECT_DOUBLE_EQ(dialog.value("divisoes").toArray().at(1).toObject().value("valor").toDouble(),
                   22.22);
  // A card taken on a stand-alone machine needs its authorization code.
  EXPECT_TRUE(dialog.value("pedeCodigo").toBool());
  // Confirm fails while the required code is still missing.
  EXPECT_FALSE(desk_->confirm());
  // 70,00 exceeds the 66,67 balance and is flagged. Text that is not a number is typed next.
  desk_->typeAmount(QStringLiteral("70,00"));
  EXPECT_TRUE(desk_->snapshot().value("dialogo").toObject().value("excede").toBool());
  desk_->typeAmount(QStringLiteral("abc"));
  desk_->typeCode(QStringLiteral("A1B2"));
  EXPECT_FALSE(desk_->confirm());
  // payAll puts the amount back at the whole balance. With the code and three instalments set,
  // confirm goes through.
  desk_->payAll();
  ASSERT_TRUE(desk_->setInstalments(3));
  ASSERT_TRUE(desk_->confirm());
  ASSERT_EQ(payments().size(), 2);
  EXPECT_DOUBLE_EQ(payments().at(1).valor, 66.67);
  EXPECT_EQ(payments().at(1).parcelas, 3);
  EXPECT_EQ(payments().at(1).codigoAutorizacao, QStringLiteral("A1B2"));
  EXPECT_DOUBLE_EQ(screen_->totals().remaining, 0);
  // Both are on disk before anything else happens.
  EXPECT_EQ(journal_->entries(PaymentJournal::keyOf("t1", "u1")).size(), 2);
}

TEST_F(PaymentDeskTest, ButtonsCheckTheSaleBeforeOpening) {
  startSale(100, QStringLiteral("dinheiro"));
  // Cash is not a terminal method, so the terminal dialog refuses with an error toast.
  EXPECT_FALSE(desk_->open(PaymentDesk::Mode::Terminal));
  EXPECT_EQ(notifier_.texts(ToastKind::Error).last(),
            QStringLiteral("Forma de pagamento não suportada no terminal"));
  screen_->clearCustomer();
  EXPECT_FALSE(desk_->open(PaymentDesk::Mode::Manual));
  EXPECT_EQ(notifier_.texts(ToastKind::Error).last(), QStringLiteral("Selecione um cliente"));
  // With TEF switched off in the fixture, even pix is refused in terminal mode.
  terminals_.tef.insert("ativo", false);
  startSale(100, QStringLiteral("pix"));
  EXPECT_FALSE(desk_->open(PaymentDesk::Mode::Terminal));
  EXPECT_EQ(notifier_.texts(ToastKind::Error).last(),
            QStringLiteral("TEF não configurado para este estabelecimento"));
}

TEST_F(PaymentDeskTest, ApprovedChargeIsJournalledWithItsCodes) {
  startSale(100);
  chargeAll();
  // The amount is sent in cents (100 → 10000), and the first status check follows at once.
  EXPECT_EQ(terminals_.actions, (QStringList{"request-payment 10000", "check-payment"}));
  EXPECT_EQ(waitState(), QStringLiteral("aguardando"));
  EXPECT_TRUE(payments().isEmpty());
  // Three seconds later the charge is approved, and only then is it registered with the terminal's
  // codes.
  clock().advance(3s);
  ASSERT_EQ(payments().size(), 1);
  const auto payment = payments().first();
  EXPECT_EQ(payment.codigoAutorizacao, QStringLiteral("AUT42"));
  EXPECT_EQ(payment.nsu, QStringLiteral("000123"));
  EXPECT_EQ(payment.terminalId, QJsonValue(101));
  EXPECT_EQ(payment.provider, QStringLiteral("supertef"));
  // The journal holds exactly the registered payment.
  EXPECT_EQ(journal_->entries(PaymentJournal::keyOf("t1", "u1")), QList{payment});
  EXPECT_EQ(waitText(), QStringLiteral("Pagamento aprovado no Caixa 1!"));
  EXPECT_TRUE(notifier_.texts(ToastKind::Success)
                  .contains(QStringLiteral("Pagamento de R$ 100.00 aprovado no Caixa 1!")));
  // The wait panel stays 2 s after the approval, then leaves the snapshot.
  clock().advance(2s);
  EXPECT_FALSE(desk_->snapshot().contains("espera"));
}

TEST_F(PaymentDeskTest, EndingsWithoutApprovalCancelAndRegisterNothing) {
  const struct {
    const char *name;
    double price;
    QString method;
    std::chrono::milliseconds endsBy;
    QString error;
  } cases[] = {
      {"declined", 100.51, "cartao_debito", 4s, "Pagamento não aprovado ou tempo esgotado"},
      {"card limit", 100.52, "cartao_credito", 124s, "Pagamento não aprovado ou tempo esgotado"},
      {"pix limit", 100.52, "pix", 184s, "Pagamento não aprovado ou tempo esgotado"},
      {"status reads fail", 100.55, "cartao_credito", 13s,
       "Pagamento não aprovado ou tempo esgotado"},
      {"unknown status code", 100.58, "cartao_credito", 124s,
       "Pagamento não aprovado ou tempo esgotado"},
      {"no answer, charged", 100.54, "cartao_credito", 0s,
       "Pagamento não aprovado ou tempo esgotado"},
      {"502 page", 100.57, "cartao_credito", 0s, "Pagamento não aprovado ou tempo esgotado"},
      {"refused with details", 100.53, "cartao_credito", 0s,
       "Valor não aceito pelo terminal Terminal ocupado"},
  };
  // Each case gets a fresh terminal fixture and toast list, and startSale gives it a fresh screen
  // and desk.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    terminals_ = TerminalBackend{};
    notifier_.toasts.clear();
    startSale(c.price, c.method);
    chargeAll();
    auto left = c.endsBy;
    // For long limits the clock first runs to 8 s short of the end, to show the charge still
    // running, then runs the last 8 s. A 124 s limit, for example, runs 116 s and then 8 s.
    if (c.endsBy > 10s) {
      // Not before its limit.
      runFor(c.endsBy - 8s);
      EXPECT_TRUE(desk_->charging());
      left = 8s;
    }
    runFor(left);
    EXPECT_FALSE(desk_->charging());
    EXPECT_TRUE(payments().isEmpty());
    EXPECT_EQ(notifier_.texts(ToastKind::Error).value(0), c.error);
    EXPECT_EQ(waitState(), QStringLiteral("naoConcluido"));
    // When only() yields a charge, it was cancelled exactly once.
    if (const auto *charge = terminals_.only()) {
      EXPECT_EQ(charge->cancels, 1);
      EXPECT_EQ(charge->state, QStringLiteral("cancelado"));
    }
    // 3 s after the failure the wait panel is gone, and nothing reached the journal.
    clock().advance(3s);
    EXPECT_FALSE(desk_->snapshot().contains("espera"));
    EXPECT_TRUE(journal_->entries(PaymentJournal::keyOf("t1", "u1")).isEmpty());
  }
}

TEST_F(PaymentDeskTest, AFailedReadFollowedByAGoodOneResetsTheCount) {
  startSale(100.52);
  // Four failed reads are followed by good ones. After 30 s the charge is still running and no
  // cancel was sent.
  terminals_.statusFailures = 4;
  chargeAll();
  runFor(30s);
  EXPECT_TRUE(desk_->charging());
  EXPECT_EQ(terminals_.only()->cancels, 0);
}

TEST_F(PaymentDeskTest, AChargeThatCannotBeSettledStaysProcessingAndBlocks) {
  startSale(100.50);
  chargeAll();
  // The request got no answer; the charge is found by its order id, the cancel is refused.
  EXPECT_FALSE(desk_->charging());
  ASSERT_EQ(payments().size(), 1);
  const auto pending = payments().first();
  EXPECT_EQ(pending.status, QStringLiteral("processando"));
  // The pending payment is listed and journalled but not counted, so paid stays 0.
  EXPECT_EQ(waitState(), QStringLiteral("incerto"));
  EXPECT_EQ(journal_->entries(PaymentJournal::keyOf("t1", "u1")).size(), 1);
  EXPECT_EQ(terminals_.only()->cancels, 1);
  EXPECT_FALSE(desk_->snapshot().value("bloqueado").isNull());
  EXPECT_DOUBLE_EQ(screen_->totals().paid, 0);

  // No new terminal charge and no removal while its fate is unknown.
  EXPECT_FALSE(desk_->open(PaymentDesk::Mode::Terminal));
  EXPECT_FALSE(QCoro::waitFor(desk_->remove(pending.id)));

  // It is checked again with backoff: 10 s, then 20 s.
  const int reads = terminals_.only()->reads;
  clock().advance(10s);
  EXPECT_EQ(terminals_.only()->reads, reads + 1);
  clock().advance(10s);
  EXPECT_EQ(terminals_.only()->reads, reads + 1);
  clock().advance(10s);
  EXPECT_EQ(terminals_.only()->reads, reads + 2);

  // The terminal settles it as approved: the payment counts.
  terminals_.charges.begin()->second.state = QStringLiteral("aprovado");
  // Once the fixture reports approval, recheck updates the payment, the paid total and the
  // journal, and lifts the block.
  QCoro::waitFor(desk_->recheck(pending.id));
  ASSERT_EQ(payments().size(), 1);
  EXPECT_EQ(payments().first().status, QStringLiteral("aprovado"));
  EXPECT_DOUBLE_EQ(screen_->totals().paid, 100.50);
  EXPECT_TRUE(desk_->snapshot().value("bloqueado").isNull());
  EXPECT_EQ(journal_->entries(PaymentJournal::keyOf("t1", "u1")).first().status,
            QStringLiteral("aprovado"));
}

TEST_F(PaymentDeskTest, AnUnsettledChargeCancelledLaterLeavesTheList) {
  startSale(100.56);
  chargeAll();
  // Past the 124 s limit the charge is still unsettled and stays listed as processing.
  runFor(124s);
  ASSERT_EQ(payments().size(), 1);
  EXPECT_EQ(payments().first().status, QStringLiteral("processando"));
  terminals_.charges.begin()->second.outcome = 52;  // the terminal accepts cancels again
  // Once the cancel goes through, recheck drops the payment from both the list and the journal.
  QCoro::waitFor(desk_->recheck(payments().first().id));
  EXPECT_TRUE(payments().isEmpty());
  EXPECT_TRUE(journal_->entries(PaymentJournal::keyOf("t1", "u1")).isEmpty());
}

TEST_F(PaymentDeskTest, RemovingAnApprovedTerminalPaymentAsksAndCancels) {
  startSale(100.59);
  chargeAll();
  ASSERT_EQ(payments().size(), 1);
  const QString id = payments().first().id;

  // Declining the question leaves the payment in place and sends no cancel.
  notifier_.answer = false;
  EXPECT_FALSE(QCoro::waitFor(desk_->remove(id)));
  EXPECT_EQ(payments().size(), 1);
  EXPECT_EQ(terminals_.only()->cancels, 0);

  notifier_.answer = true;
  terminals_.charges.begin()->second.outcome = 56;  // refuses the cancel
  EXPECT_FALSE(QCoro::waitFor(desk_->remove(id)));
  EXPECT_EQ(payments().size(), 1);
  EXPECT_EQ(notifier_.texts(ToastKind::Error).last(),
            QStringLiteral("Não foi possível estornar o pagamento no terminal. Ele continua "
                           "registrado."));

  terminals_.charges.begin()->second.outcome = 59;
  EXPECT_TRUE(QCoro::waitFor(desk_->remove(id)));
  EXPECT_TRUE(payments().isEmpty());
  EXPECT_EQ(terminals_.only()->state, QStringLiteral("cancelado"));
  EXPECT_TRUE(journal_->entries(PaymentJournal::keyOf("t1", "u1")).isEmpty());
  // The three removals asked three questions, the refused cancel included.
  EXPECT_EQ(notifier_.questions.size(), 3);
}

TEST_F(PaymentDeskTest, TakenMoneyHoldsOffCourtesyAndANewSale) {
  startSale(100.59);
  chargeAll();
  ASSERT_EQ(payments().size(), 1);
  // A registered payment blocks switching to courtesy and starting a new sale.
  EXPECT_EQ(screen_->setPaymentMethod(QStringLiteral("cortesia")),
            std::unexpected(EditError::HasPayments));
  EXPECT_EQ(screen_->newSale(), std::unexpected(EditError::PaymentsNotConcluded));
  EXPECT_EQ(payments().size(), 1);
  // Marking the sale saved empties the journal, after which a new sale starts with no payments.
  screen_->markCurrentAsSaved();
  EXPECT_TRUE(journal_->entries(PaymentJournal::keyOf("t1", "u1")).isEmpty());
  EXPECT_TRUE(screen_->newSale());
  EXPECT_TRUE(payments().isEmpty());
}

TEST_F(PaymentDeskTest, PaymentsComeBackAfterACrashEvenWithoutTheDraft) {
  startSale(100.59);
  chargeAll();
  ASSERT_EQ(payments().size(), 1);
  const auto taken = payments().first();

  // The process dies and the window's storage is gone with it.
  forgetWindowStorage();
  // The rebuilt screen gets the payment back from the journal file alone, equal field by field.
  build();
  ASSERT_EQ(payments().size(), 1);
  EXPECT_EQ(payments().first(), taken);

  const auto permissions = QFile(journal_->filePath()).permissions();
  // The journal file is closed to group and others, for reading and for writing.
  EXPECT_EQ(
      permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
      QFile::Permissions());
  // Another operator's journal is their own.
  EXPECT_TRUE(journal_->entries(PaymentJournal::keyOf("t1", "u2")).isEmpty());
}
