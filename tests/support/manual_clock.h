#pragma once

#include "app/platform/clock.h"

#include <map>

namespace velatto::platform {

// A clock for tests: time stands still until advance() moves it, firing due timers in order.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(qint64 startMs = 1'765'000'000'000);
  ~ManualClock() override;

  qint64 nowMs() const override { return now_; }
  std::unique_ptr<Timer> makeTimer() override;

  void setNow(qint64 ms) { now_ = ms; }
  // Moves time forward, running every timer that falls due on the way at its own instant.
  void advance(std::chrono::milliseconds delta);
  [[nodiscard]] int pendingTimers() const { return static_cast<int>(due_.size()); }

 private:
  friend class ManualTimer;
  struct Pending {
    qint64 dueMs;
    std::function<void()> callback;
  };
  quint64 schedule(qint64 dueMs, std::function<void()> callback);
  void cancel(quint64 id);
  [[nodiscard]] bool isPending(quint64 id) const { return due_.contains(id); }

  qint64 now_;
  quint64 nextId_ = 1;
  std::map<quint64, Pending> due_;
};

}  // namespace velatto::platform
