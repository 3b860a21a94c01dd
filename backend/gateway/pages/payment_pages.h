#pragma once

#include "app/platform/clock.h"
#include "gateway/gateway_context.h"
#include "gateway/http/http_exchange.h"

#include <QCoroTask>

#include <memory>

namespace velatto::backend {

// The public pages a customer opens without signing in:
//   GET  /pagar/<token>     the checkout of a payment link (also /pagamento/<token>, the address
//                           the checkout answers); POST pays it
//   GET  /cotacao/<token>   a quote
// A `tenant` query parameter is accepted and ignored. Links past their expiry are expired (their
// orders cancelled, their stock given back) before every page, and every minute on the clock.
class PaymentPages {
 public:
  explicit PaymentPages(GatewayContext &context);
  ~PaymentPages();
  PaymentPages(const PaymentPages &) = delete;
  PaymentPages &operator=(const PaymentPages &) = delete;

  // Whether the first path segment names one of these pages.
  [[nodiscard]] static bool serves(const QString &area);
  QCoro::Task<HttpReply> handle(const HttpRequest &request, const QString &area,
                                const QString &token);

 private:
  void scheduleExpiry();
  QCoro::Task<> expireNow();

  GatewayContext &context_;
  std::unique_ptr<platform::Timer> timer_;
  std::shared_ptr<bool> alive_;
};

}  // namespace velatto::backend
