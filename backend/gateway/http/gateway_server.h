#pragma once

#include "gateway/auth/auth_routes.h"
#include "gateway/cep/postal_code_routes.h"
#include "gateway/functions/function_routes.h"
#include "gateway/gateway_context.h"
#include "gateway/http/http_exchange.h"
#include "gateway/http/http_limits.h"
#include "gateway/http/http_listener.h"
#include "gateway/ingest/sentry_routes.h"
#include "gateway/pages/payment_pages.h"
#include "gateway/realtime/realtime_hub.h"
#include "gateway/rest/rpc_routes.h"
#include "gateway/rest/table_routes.h"
#include "gateway/updates/update_site.h"

#include <QCoroTask>
#include <QPointer>
#include <QWebSocketServer>

#include <chrono>

namespace velatto::backend {

// The HTTP side of the backend: routes every request by path to its family, answers
// asynchronously (never writing to a client that went away), logs one line per request, and
// hands websocket upgrades of /realtime/v1/websocket to the realtime hub. Connections, limits
// and timeouts are HttpListener's.
class GatewayServer : public QObject {
  Q_OBJECT

 public:
  // `updatesDir`: the update site's folder; empty when there is no update site.
  GatewayServer(GatewayContext &context, const HttpLimits &limits,
                std::chrono::milliseconds latency, QString updatesDir = {});

  bool listen(quint16 port) { return listener_.listen(port); }
  bool adopt(qintptr listeningDescriptor) { return listener_.adopt(listeningDescriptor); }
  [[nodiscard]] quint16 port() const { return listener_.port(); }
  [[nodiscard]] QString errorString() const { return listener_.errorString(); }
  [[nodiscard]] RealtimeHub &realtime() { return realtime_; }

 private:
  QCoro::Task<> respond(HttpRequest request, QPointer<HttpConnection> connection, quint64 id);
  QCoro::Task<HttpReply> dispatch(const HttpRequest &request);

  GatewayContext &context_;
  std::chrono::milliseconds latency_;
  AuthRoutes auth_;
  FunctionRegistry functions_;
  TableRoutes tables_;
  RpcRoutes rpc_;
  FunctionRoutes functionRoutes_;
  SentryRoutes sentry_;
  PostalCodeRoutes postalCodes_;
  PaymentPages paymentPages_;
  UpdateSite updateSite_;
  RealtimeHub realtime_;
  QWebSocketServer websockets_;
  HttpListener listener_;
};

}  // namespace velatto::backend
