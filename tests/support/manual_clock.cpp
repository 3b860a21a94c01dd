/*
 * Stands in for real time in tests: a ManualClock keeps pending callbacks in a map keyed by ids
 * that grow from 1, and each ManualTimer holds at most one of those ids. Time moves only through
 * setNow() or advance(). advance() runs due callbacks one by one at their own due instant.
 */
#include "manual_clock.h"

#include <limits>

namespace velatto::platform {

class ManualTimer final : public Timer {
 public:
  explicit ManualTimer(ManualClock *clock) : clock_(clock) {}
  // Cancelling on destruction means a timer that goes out of scope never fires later.
  ~ManualTimer() override { stop(); }
  void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override {
    // A restart drops the earlier schedule, so one timer never has two callbacks pending.
    stop();
    id_ = clock_->schedule(clock_->nowMs() + delay.count(), std::move(onTimeout));
  }
  void stop() override {
    if (id_ != 0) clock_->cancel(id_);
    id_ = 0;
  }
  // After a timer fires, the clock has erased its entry but id_ is still set, so the clock's map
  // decides whether it is active.
  bool isActive() const override { return id_ != 0 && clock_->isPending(id_); }

 private:
  ManualClock *clock_;
  quint64 id_ = 0;
};

ManualClock::ManualClock(qint64 startMs) : now_(startMs) {}

ManualClock::~ManualClock() = default;

std::unique_ptr<Timer> ManualClock::makeTimer() {
  return std::make_unique<ManualTimer>(this);
}

quint64 ManualClock::schedule(qint64 dueMs, std::function<void()> callback) {
  const auto id = nextId_++;
  due_.emplace(id, Pending{dueMs, std::move(callback)});
  return id;
}

void ManualClock::cancel(quint64 id) {
  due_.erase(id);
}

void ManualClock::advance(std::chrono::milliseconds delta) {
  const qint64 target = now_ + delta.count();
  for (;;) {
    // Earliest due timer; ties run in the order they were scheduled.
    quint64 nextId = 0;
    qint64 nextDue = std::numeric_limits<qint64>::max();
    for (const auto &[id, pending] : due_) {
      if (pending.dueMs < nextDue) {
        nextDue = pending.dueMs;
        nextId = id;
      }
    }
    if (nextId == 0 || nextDue > target) break;
    // The max keeps time from moving backwards when a timer was due before the current time, for
    // example after setNow() jumped past it.
    now_ = std::max(now_, nextDue);
    // The callback is moved out and erased before it runs, so it may restart its own timer or
    // schedule others. The scan repeats each round, so with now 0 a timer due at 500 that
    // reschedules itself 300 ms later also runs at 800 within advance(1000).
    auto callback = std::move(due_.at(nextId).callback);
    due_.erase(nextId);
    if (callback) callback();
  }
  now_ = target;
}

}  // namespace velatto::platform
