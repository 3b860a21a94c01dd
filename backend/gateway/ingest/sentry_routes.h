#pragma once

#include "gateway/gateway_context.h"
#include "gateway/http/http_exchange.h"

#include <QCoroTask>

namespace velatto::backend {

// The error-report ingest at the DSN's path: /api/<project>/envelope/ (and the older
// /api/<project>/store/ with one event). Each event lands in devtools.error_reports.
class SentryRoutes {
 public:
  explicit SentryRoutes(GatewayContext &context) : context_(context) {}

  QCoro::Task<HttpReply> handle(const HttpRequest &request, const QString &project,
                                const QString &endpoint);

 private:
  GatewayContext &context_;
};

}  // namespace velatto::backend
