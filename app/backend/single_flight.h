#pragma once

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <optional>
#include <vector>

namespace velatto::backend {

// One operation in flight at a time: callers that arrive while it runs wait for it and all get the
// same outcome. Single-threaded, like everything in the core.
template <typename T>
class SingleFlight {
 public:
  [[nodiscard]] bool running() const { return running_; }

  // Starts the operation unless one is running, then answers its outcome.
  QCoro::Task<T> run(std::function<QCoro::Task<T>()> start) {
    if (running_) co_return co_await wait();
    running_ = true;
    T outcome = co_await start();
    running_ = false;
    // Wake the waiters after the flag is cleared: one of them may start the next flight.
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto &waiter : waiters) {
      *waiter.slot = outcome;
      waiter.handle.resume();
    }
    co_return outcome;
  }

  // The outcome of the running operation; a default value when none runs.
  QCoro::Task<T> wait() {
    std::optional<T> slot;
    co_await Awaiter{this, &slot};
    if (!slot) co_return T{};
    co_return std::move(*slot);
  }

 private:
  struct Waiter {
    std::coroutine_handle<> handle;
    std::optional<T> *slot;
  };
  struct Awaiter {
    SingleFlight *flight;
    std::optional<T> *slot;
    bool await_ready() const noexcept { return !flight->running_; }
    void await_suspend(std::coroutine_handle<> handle) {
      flight->waiters_.push_back(Waiter{handle, slot});
    }
    void await_resume() const noexcept {}
  };

  bool running_ = false;
  std::vector<Waiter> waiters_;
};

}  // namespace velatto::backend
