#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace velatto::platform {

// A single-shot timer whose time comes from a Clock; starting it again replaces the pending run.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) = 0;
  virtual void stop() = 0;
  [[nodiscard]] virtual bool isActive() const = 0;
};

// Every timer and every "now" in the core comes from a Clock, so tests can drive time.
class Clock {
 public:
  virtual ~Clock() = default;

  // Milliseconds since the Unix epoch, like the page's Date.now().
  [[nodiscard]] virtual qint64 nowMs() const = 0;
  [[nodiscard]] virtual std::unique_ptr<Timer> makeTimer() = 0;

  [[nodiscard]] QDateTime nowLocal() const;
  [[nodiscard]] QDate today() const;
  // Now in UTC as the page's Date.prototype.toISOString() writes it ("2026-12-14T10:30:00.000Z").
  [[nodiscard]] QString nowIsoUtc() const;

  // Resumes the awaiting coroutine after `delay` on this clock.
  QCoro::Task<> sleep(std::chrono::milliseconds delay);
};

// The wall clock with QTimer-backed timers.
Clock &systemClock();

}  // namespace velatto::platform
