#pragma once

#include "gateway/auth/caller.h"
#include "gateway/gateway_context.h"
#include "gateway/http/http_exchange.h"
#include "gateway/rest/request_preferences.h"
#include "gateway/rest/sql_builder.h"

#include <QCoroTask>

namespace velatto::backend {

// /rest/v1/rpc/<function>: named arguments in a JSON object; scalar, row and set results. Calls
// count against the faults tests arm (FaultSwitch).
class RpcRoutes {
 public:
  explicit RpcRoutes(GatewayContext &context) : context_(context) {}

  QCoro::Task<HttpReply> handle(const HttpRequest &request, const QString &function);

 private:
  QCoro::Task<HttpReply> run(const HttpRequest &request, const QString &function,
                             const Caller &caller, const BuiltStatement &built,
                             const RequestPreferences &preferences);

  GatewayContext &context_;
};

}  // namespace velatto::backend
