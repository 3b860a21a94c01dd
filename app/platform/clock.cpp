/*
 * Turns a Clock's millisecond count into local and UTC dates, and lets a coroutine sleep on the
 * Clock's own timers. The wall-clock implementation reads the system time and builds single-shot
 * QTimer timers that run a stored callback on timeout.
 */
#include "app/platform/clock.h"

#include <QPointer>
#include <QTimer>

#include <coroutine>

namespace velatto::platform {

QDateTime Clock::nowLocal() const {
  // With no time spec given, the milliseconds convert to local time, so today() is the local
  // calendar day.
  return QDateTime::fromMSecsSinceEpoch(nowMs());
}

QDate Clock::today() const {
  return nowLocal().date();
}

QString Clock::nowIsoUtc() const {
  return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC).toString(Qt::ISODateWithMs);
}

namespace {

struct TimerAwaiter {
  Timer *timer;
  std::chrono::milliseconds delay;
  bool await_ready() const noexcept { return false; }
  // The coroutine stays suspended until the timer's callback resumes it. The timer lives in
  // sleep()'s frame, so it lasts until the wait is over.
  void await_suspend(std::coroutine_handle<> handle) {
    timer->start(delay, [handle] { handle.resume(); });
  }
  void await_resume() const noexcept {}
};

class QtTimer final : public Timer {
 public:
  QtTimer() : timer_(new QTimer) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, [this] {
      // Copy first: the callback may restart or destroy this timer.
      auto callback = callback_;
      if (callback) callback();
    });
  }
  ~QtTimer() override {
    timer_->stop();
    // Disconnecting keeps the timeout lambda, which captures this, from running after destruction.
    timer_->disconnect();
    // The owner may be destroyed from inside the timeout handler.
    timer_->deleteLater();
  }
  void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override {
    callback_ = std::move(onTimeout);
    timer_->start(delay);
  }
  void stop() override { timer_->stop(); }
  bool isActive() const override { return timer_->isActive(); }

 private:
  QTimer *timer_;
  std::function<void()> callback_;
};

class SystemClock final : public Clock {
 public:
  qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
  std::unique_ptr<Timer> makeTimer() override { return std::make_unique<QtTimer>(); }
};

}  // namespace

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay) {
  auto timer = makeTimer();
  co_await TimerAwaiter{timer.get(), delay};
}

Clock &systemClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace velatto::platform
