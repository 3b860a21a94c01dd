#pragma once

#include "gateway/auth/caller.h"
#include "gateway/gateway_context.h"
#include "gateway/http/http_exchange.h"
#include "gateway/rest/request_preferences.h"
#include "gateway/rest/sql_builder.h"

#include <QCoroTask>

namespace velatto::backend {

// /rest/v1/<table>: GET and HEAD reads, POST inserts (and upserts), PATCH updates, DELETE.
// Writes count against the faults tests arm (FaultSwitch).
class TableRoutes {
 public:
  explicit TableRoutes(GatewayContext &context) : context_(context) {}

  QCoro::Task<HttpReply> handle(const HttpRequest &request, const QString &table);

 private:
  QCoro::Task<HttpReply> run(const HttpRequest &request, const Caller &caller,
                             const BuiltStatement &built, const RequestPreferences &preferences,
                             int successStatus);

  GatewayContext &context_;
};

}  // namespace velatto::backend
