#pragma once

#include "app/sales/promotions/promotion_pricer.h"
#include "manual_clock.h"

#include <QList>

#include <chrono>
#include <functional>

// A promotion engine that answers after `latency` on the manual clock with whatever `respond`
// gives for the request (nothing = a failed run).
class FakePricer final : public velatto::sales::PromotionPricer {
 public:
  explicit FakePricer(velatto::platform::ManualClock &clock) : clock_(clock) {}

  QCoro::Task<std::optional<velatto::sales::PromotionResult>> price(
      velatto::sales::PromotionRequest request) override {
    requests.append(request);
    const auto answer = respond ? respond(request) : std::nullopt;
    co_await clock_.sleep(latency);
    co_return answer;
  }

  // A result taking `perTicket` off every ticket of the request.
  static std::optional<velatto::sales::PromotionResult> discountPerTicket(
      const velatto::sales::PromotionRequest &request, double perTicket) {
    velatto::sales::PromotionResult result;
    for (const auto &line : request.linhas) result.descontoTotal += perTicket * line.quantidade;
    return result;
  }

  std::chrono::milliseconds latency{0};
  std::function<std::optional<velatto::sales::PromotionResult>(
      const velatto::sales::PromotionRequest &)>
      respond;
  QList<velatto::sales::PromotionRequest> requests;

 private:
  velatto::platform::ManualClock &clock_;
};
