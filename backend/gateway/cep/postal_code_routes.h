#pragma once

#include "gateway/gateway_context.h"
#include "gateway/http/http_exchange.h"

#include <QCoroTask>

namespace velatto::backend {

// The postal-code lookup in the public service's form: GET /ws/<8 digits>/json/ answers the
// address, or {"erro": true} for an unknown code (400 for a malformed one).
class PostalCodeRoutes {
 public:
  explicit PostalCodeRoutes(GatewayContext &context) : context_(context) {}

  QCoro::Task<HttpReply> handle(const HttpRequest &request, const QString &code);

 private:
  GatewayContext &context_;
};

}  // namespace velatto::backend
