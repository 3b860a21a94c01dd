/*
 * Tests when the sale screen asks the promotion pricer for a result, using a manual clock and a
 * fake pricer that records each request. Pricing runs 300 ms after the last change, and only the
 * latest answer is kept. A failed answer leaves the previous result in place, and inputs that
 * don't affect pricing start no run. Further cases cover combo lines, lodging drafts, drafts
 * without a tenant, the rerun at local midnight, and an explicit reprice that skips the wait.
 */
#include "app/sales/promotions/promotion_schedule.h"
#include "app/sales/draft/combo_addition.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velatto::sales;
using namespace sale_fixtures;

class Promotions : public ScreenTest {
 protected:
  Promotions() : ScreenTest(/*withEngine=*/true) {
    // The fake answers with a discount of 1 per ticket, so the expected discount equals the ticket
    // count, such as 3 after adding 1 and then 2 tickets.
    pricer_.respond = [](const PromotionRequest &request) {
      return FakePricer::discountPerTicket(request, 1);
    };
  }

  // Returns -1 when the draft holds no promotion result, which tells "never priced" apart from a
  // zero discount.
  [[nodiscard]] double promotionDiscount() {
    return screen().draft().resultadoPromocoes ? screen().draft().resultadoPromocoes->descontoTotal
                                               : -1;
  }
};

TEST_F(Promotions, RunOnce300msAfterTheLastChange) {
  openAs();
  addTickets(1);
  clock_.advance(200ms);
  addTickets(2);
  // Each change restarts the 300 ms wait: 299 ms after the second addition nothing has been sent
  // yet.
  clock_.advance(299ms);
  EXPECT_TRUE(pricer_.requests.isEmpty());
  EXPECT_TRUE(screen().promotionsPending());
  clock_.advance(1ms);
  ASSERT_EQ(pricer_.requests.size(), 1);
  EXPECT_EQ(pricer_.requests[0].linhas.size(), 2);
  EXPECT_EQ(pricer_.requests[0].tenantId, QStringLiteral("t1"));
  EXPECT_EQ(pricer_.requests[0].nowMs, clock_.nowMs());
  EXPECT_TRUE(pricer_.requests[0].automaticOnly);
  EXPECT_DOUBLE_EQ(promotionDiscount(), 3);
  EXPECT_FALSE(screen().promotionsPending());
  EXPECT_DOUBLE_EQ(screen().totals().automaticApplied, 3);
}

TEST_F(Promotions, AResultOvertakenByANewerChangeIsDropped) {
  openAs();
  pricer_.latency = 500ms;
  addTickets(1);
  clock_.advance(300ms);  // first run starts, answers at 800 ms
  ASSERT_EQ(pricer_.requests.size(), 1);
  clock_.advance(100ms);
  addTickets(1);          // second run starts at 700 ms, answers at 1200 ms
  clock_.advance(400ms);  // the first answer arrives: too late
  // The first answer belongs to an older input, so it is dropped and the draft remains unpriced.
  EXPECT_DOUBLE_EQ(promotionDiscount(), -1);
  clock_.advance(400ms);
  EXPECT_EQ(pricer_.requests.size(), 2);
  EXPECT_DOUBLE_EQ(promotionDiscount(), 2);
}

TEST_F(Promotions, AFailedRunKeepsThePreviousResult) {
  openAs();
  addTickets(1);
  clock_.advance(300ms);
  ASSERT_DOUBLE_EQ(promotionDiscount(), 1);
  // An empty optional stands for a failed pricing run.
  pricer_.respond = [](const PromotionRequest &) { return std::optional<PromotionResult>(); };
  addTickets(1);
  clock_.advance(300ms);
  EXPECT_EQ(pricer_.requests.size(), 2);
  EXPECT_DOUBLE_EQ(promotionDiscount(), 1);
}

TEST_F(Promotions, ComboLinesAreNotPricedAndAnEmptyInputClearsTheResultAtOnce) {
  openAs();
  // The day matches the add-on's date, so standalone add-on x goes into the request.
  screen().selectDay(QStringLiteral("2025-12-20"));
  const auto itemId = addTickets(1);
  ComboOffer combo;
  combo.comboId = QStringLiteral("c");
  combo.precoCombo = 10;
  ComboItem item;
  item.id = QStringLiteral("i");
  item.tipoIngressoId = QStringLiteral("t9");
  combo.itens = {item};
  screen().addCombo(combo, 1);
  screen().setStandaloneAddons({addon("x", 7, "2025-12-20")});
  clock_.advance(300ms);
  ASSERT_EQ(pricer_.requests.size(), 1);
  ASSERT_EQ(pricer_.requests[0].linhas.size(), 1);
  // The combo's ticket type t9 is left out, and only the plain ticket line is sent.
  EXPECT_EQ(pricer_.requests[0].linhas[0].ingressoId, QStringLiteral("tipo-a"));
  ASSERT_EQ(pricer_.requests[0].adicionais.size(), 1);
  EXPECT_DOUBLE_EQ(pricer_.requests[0].adicionais[0].subtotal, 7);

  // Removing the last priced ticket clears the result at once, without waiting 300 ms.
  ASSERT_TRUE(screen().removeLine(itemId));  // only the combo is left
  EXPECT_FALSE(screen().draft().resultadoPromocoes);
  EXPECT_FALSE(screen().promotionsPending());
}

TEST_F(Promotions, UnchangedInputsDoNotRunAgain) {
  openAs();
  addTickets(1);
  clock_.advance(300ms);
  // The courtesy reason and the customer are not pricing inputs, so neither starts a new run.
  screen().setCourtesyReason(QStringLiteral("nada a ver com preços"));
  screen().selectCustomer(QJsonObject{{"id", "c1"}});
  clock_.advance(1s);
  EXPECT_EQ(pricer_.requests.size(), 1);
}

TEST(PromotionInputs, LodgingHasNoTicketPromotions) {
  SaleDraft draft;
  addLine(draft, "a", 10);
  draft.tipoProduto = ProductKind::Hospedagem;
  velatto::platform::ManualClock clock;
  FakePricer pricer(clock);
  int results = 0;
  PromotionSchedule schedule(clock, &pricer, [&](auto) { ++results; });
  // Both drafts, the lodging one and the one without a tenant, are expected to produce no request
  // and no callback, even after a second has passed.
  EXPECT_TRUE(schedule.update(promotionInputs(draft, QStringLiteral("t1"))));
  draft.tipoProduto = ProductKind::Ingressos;
  EXPECT_TRUE(schedule.update(promotionInputs(draft, QString())));  // no tenant
  clock.advance(1s);
  EXPECT_TRUE(pricer.requests.isEmpty());
  EXPECT_EQ(results, 0);
}

namespace {

// Runs `body` with the workstation in São Paulo (UTC−3), so 21:00 local is already tomorrow in
// UTC.
template <typename Body>
void inSaoPaulo(Body body) {
  // Keeps the previous value so TZ can be restored, or unset if it was absent. tzset makes the C
  // library reread TZ after each change.
  const QByteArray previous = qgetenv("TZ");
  qputenv("TZ", "America/Sao_Paulo");
  tzset();
  body();
  if (previous.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", previous);
  }
  tzset();
}

// Stores the reprice outcome, true once current and false on failure, for the test to inspect
// after advancing the clock.
QCoro::Task<> reprice(SaleScreen *screen, std::optional<bool> *current) {
  *current = co_await screen->repricePromotions();
}

// Uses a fixed offset of −3 hours, so the times do not depend on the machine's zone rules.
qint64 saoPaulo(int day, int hour, int minute) {
  return QDateTime(QDate(2026, 12, day), QTime(hour, minute), Qt::OffsetFromUTC, -3 * 3600)
      .toMSecsSinceEpoch();
}

}  // namespace

TEST_F(Promotions, TheLinesArePricedAgainAtLocalMidnight) {
  inSaoPaulo([&] {
    clock_.setNow(saoPaulo(14, 21, 30));  // 00:30 UTC on the 15th
    openAs();
    addTickets(2);
    clock_.advance(300ms);
    ASSERT_EQ(pricer_.requests.size(), 1);
    // Nothing changes until the local day does.
    clock_.advance(std::chrono::minutes(2 * 60 + 29));
    EXPECT_EQ(pricer_.requests.size(), 1);
    // One more minute reaches local midnight, and the 300 ms wait then starts the second run,
    // whose time falls on the 15th locally.
    clock_.advance(std::chrono::minutes(1) + 300ms);
    ASSERT_EQ(pricer_.requests.size(), 2);
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(pricer_.requests[1].nowMs).date(),
              QDate(2026, 12, 15));
  });
}

TEST_F(Promotions, RepricingBeforeConcludingSkipsTheWait) {
  openAs();
  addTickets(1);
  EXPECT_TRUE(screen().promotionsPending());
  std::optional<bool> current;
  // The reprice does not wait for the 300 ms delay. The pending timed run is cancelled instead.
  auto task = reprice(&screen(), &current);
  clock_.advance(1ms);  // the engine answers on the clock
  EXPECT_EQ(current, true);
  EXPECT_EQ(pricer_.requests.size(), 1);
  EXPECT_DOUBLE_EQ(promotionDiscount(), 1);
  EXPECT_FALSE(screen().promotionsPending());
  // The cancelled 300 ms run does not come back.
  clock_.advance(1s);
  EXPECT_EQ(pricer_.requests.size(), 1);
  // A failing engine leaves the sale unconfirmed.
  pricer_.respond = [](const PromotionRequest &) { return std::optional<PromotionResult>(); };
  current.reset();
  auto failing = reprice(&screen(), &current);
  clock_.advance(1ms);
  // The empty answer makes the reprice report false.
  EXPECT_EQ(current, false);
}
