/*
 * Tests for ManualClock, a clock whose time moves only when advance is called. Timers made from it
 * fire during advance once their due instant is reached, in due order, and nowMs inside a callback
 * reads that instant. Starting a running timer replaces its pending run, and a callback may
 * restart its own timer. sleep gives an awaitable that resumes a coroutine when time reaches it.
 */
#include "manual_clock.h"

#include <gtest/gtest.h>
#include <QCoroTask>

using namespace std::chrono_literals;
using velatto::platform::ManualClock;

TEST(ManualClock, FiresTimersInDueOrderAtTheirInstant) {
  // Starting at 1000 ms, b is due at 1100 and a at 1300; advancing 250 ms reaches 1250, which is
  // past b only.
  ManualClock clock(1000);
  std::vector<std::pair<int, qint64>> fired;
  auto a = clock.makeTimer();
  auto b = clock.makeTimer();
  a->start(300ms, [&] { fired.emplace_back(1, clock.nowMs()); });
  b->start(100ms, [&] { fired.emplace_back(2, clock.nowMs()); });
  clock.advance(250ms);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0], std::make_pair(2, qint64{1100}));
  EXPECT_TRUE(a->isActive());
  EXPECT_FALSE(b->isActive());
  // 50 ms more reaches 1300 exactly, so a due instant equal to the current time fires.
  clock.advance(50ms);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1], std::make_pair(1, qint64{1300}));
}

TEST(ManualClock, RestartReplacesThePendingRun) {
  // The debounce pattern used by the draft writer and the promotion schedule.
  ManualClock clock;
  auto timer = clock.makeTimer();
  int runs = 0;
  for (int i = 0; i < 5; ++i) {
    // Each restart moves the due instant to 450 ms past now; 200 ms later it is still 250 ms away,
    // so nothing fires until the final 250 ms advance.
    timer->start(450ms, [&] { ++runs; });
    clock.advance(200ms);
  }
  EXPECT_EQ(runs, 0);
  clock.advance(250ms);
  EXPECT_EQ(runs, 1);
}

TEST(ManualClock, TimerMayRestartItselfFromItsCallback) {
  ManualClock clock;
  auto timer = clock.makeTimer();
  int runs = 0;
  std::function<void()> tick = [&] {
    // Runs fire at 10, 20 and 30 ms into the 100 ms advance; the third run does not restart, so
    // the count stops at 3.
    if (++runs < 3) timer->start(10ms, tick);
  };
  timer->start(10ms, tick);
  clock.advance(100ms);
  EXPECT_EQ(runs, 3);
}

namespace {
QCoro::Task<int> sleepThenAnswer(ManualClock *clock) {
  co_await clock->sleep(1500ms);
  co_return 42;
}
}  // namespace

TEST(ManualClock, SleepResumesWhenTimeReachesIt) {
  ManualClock clock;
  std::optional<int> answer;
  auto task = sleepThenAnswer(&clock).then([&](int v) { answer = v; });
  // One millisecond short of the 1500 ms sleep, the coroutine stays suspended.
  clock.advance(1499ms);
  EXPECT_FALSE(answer.has_value());
  clock.advance(1ms);
  EXPECT_EQ(answer, 42);
}
