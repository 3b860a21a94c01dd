#pragma once

#include "gateway/auth/caller.h"
#include "gateway/gateway_context.h"
#include "gateway/http/http_exchange.h"

#include <QCoroTask>
#include <QJsonObject>

#include <functional>
#include <optional>

namespace velatto::backend {

// One call of an edge function: the request, its JSON body and the verified caller (from
// X-Auth-Token when it carries a valid token, else from the bearer token).
struct FunctionCall {
  const HttpRequest &request;
  QJsonObject body;
  std::optional<Caller> caller;
};

// An edge function written in C++. `requiresJwt` mirrors the hosted default: the bearer token
// must be a valid JWT of any role (anon included); the function decides what more it needs.
struct EdgeFunction {
  QString name;
  bool requiresJwt = true;
  std::function<QCoro::Task<HttpReply>(GatewayContext &, const FunctionCall &)> run;
};

}  // namespace velatto::backend
