#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace velatto::backend {

// A value that arrives later, from an event-loop callback, awaited by exactly one coroutine.
// Shared so that the producer and the awaiting coroutine both keep it alive.
template <typename T>
class Completion {
 public:
  static std::shared_ptr<Completion> make() { return std::make_shared<Completion>(); }

  // Stores the value and resumes the awaiting coroutine, if any, before returning.
  void complete(T value) {
    value_ = std::move(value);
    if (auto waiter = std::exchange(waiter_, {})) waiter.resume();
  }

  struct Awaiter {
    std::shared_ptr<Completion> state;
    [[nodiscard]] bool await_ready() const noexcept { return state->value_.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter_ = handle; }
    T await_resume() { return std::move(*state->value_); }
  };

 private:
  std::optional<T> value_;
  std::coroutine_handle<> waiter_;
};

// `co_await untilComplete(completion)` suspends until complete() runs (or not at all if it ran).
template <typename T>
typename Completion<T>::Awaiter untilComplete(std::shared_ptr<Completion<T>> completion) {
  return {std::move(completion)};
}

}  // namespace velatto::backend
