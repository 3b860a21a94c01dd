#pragma once

#include "gateway/gateway_context.h"
#include "gateway/http/http_exchange.h"

#include <QCoroTask>

namespace velatto::backend {

// /rest/v1/<table>: GET and HEAD reads, POST inserts (and upserts), PATCH updates, DELETE.
class TableRoutes {
 public:
  explicit TableRoutes(GatewayContext &context) : context_(context) {}

  QCoro::Task<HttpReply> handle(const HttpRequest &request, const QString &table);

 private:
  GatewayContext &context_;
};

}  // namespace velatto::backend
