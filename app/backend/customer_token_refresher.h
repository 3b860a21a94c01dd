#pragma once

#include "app/backend/customer_token_store.h"
#include "app/backend/http_transport.h"
#include "app/backend/single_flight.h"
#include "app/platform/runtime_config.h"

namespace velatto::backend {

// Refreshes the customer tokens through the edge function `auth-refresh`: one attempt at a time
// (concurrent callers share it) and at most one backend call per 5 s.
class CustomerTokenRefresher {
 public:
  static constexpr std::chrono::milliseconds kThrottle{5000};

  CustomerTokenRefresher(const platform::RuntimeConfig &config, HttpTransport &transport,
                         CustomerTokenStore &store, platform::Clock &clock);

  // True when fresh tokens are stored afterwards.
  QCoro::Task<bool> refresh();
  [[nodiscard]] bool running() const { return flight_.running(); }
  // The outcome of the attempt in flight.
  QCoro::Task<bool> waitForRunning() { return flight_.wait(); }
  // When the last attempt that reached for the backend began.
  [[nodiscard]] std::optional<qint64> lastAttemptMs() const { return lastAttemptMs_; }

 private:
  QCoro::Task<bool> attempt();

  const platform::RuntimeConfig &config_;
  HttpTransport &transport_;
  CustomerTokenStore &store_;
  platform::Clock &clock_;
  SingleFlight<bool> flight_;
  std::optional<qint64> lastAttemptMs_;
};

}  // namespace velatto::backend
