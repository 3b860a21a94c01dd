#pragma once

#include "gateway/functions/function_registry.h"

namespace velatto::backend {

// /functions/v1/<name>: the hosted functions gateway's rules (POST with a JSON body, a valid
// bearer JWT unless the function opts out; no API key needed), then the function itself.
class FunctionRoutes {
 public:
  FunctionRoutes(GatewayContext &context, const FunctionRegistry &registry)
      : context_(context), registry_(registry) {}

  QCoro::Task<HttpReply> handle(const HttpRequest &request, const QString &name);

 private:
  GatewayContext &context_;
  const FunctionRegistry &registry_;
};

}  // namespace velatto::backend
