#pragma once

#include "gateway/gateway_context.h"
#include "gateway/http/http_exchange.h"

#include <QCoroTask>

namespace velatto::backend {

// /rest/v1/rpc/<function>: named arguments in a JSON object; scalar, row and set results.
class RpcRoutes {
 public:
  explicit RpcRoutes(GatewayContext &context) : context_(context) {}

  QCoro::Task<HttpReply> handle(const HttpRequest &request, const QString &function);

 private:
  GatewayContext &context_;
};

}  // namespace velatto::backend
