#pragma once

#include "gateway/auth/auth_routes.h"
#include "gateway/cep/postal_code_routes.h"
#include "gateway/functions/function_routes.h"
#include "gateway/gateway_context.h"
#include "gateway/http/http_exchange.h"
#include "gateway/ingest/sentry_routes.h"
#include "gateway/realtime/realtime_hub.h"
#include "gateway/rest/rpc_routes.h"
#include "gateway/rest/table_routes.h"
#include "gateway/updates/update_site.h"

#include <QAbstractHttpServer>
#include <QCoroTask>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>

#include <chrono>

namespace velatto::backend {

// The HTTP side of the backend: routes every request by path to its family, answers
// asynchronously (never writing to a client that went away), logs one line per request, and
// hands websocket upgrades of /realtime/v1/websocket to the realtime hub.
class GatewayServer : public QAbstractHttpServer {
  Q_OBJECT

 public:
  // `updatesDir`: the update site's folder; empty when there is no update site.
  GatewayServer(GatewayContext &context, std::chrono::milliseconds latency,
                QString updatesDir = {});

  [[nodiscard]] RealtimeHub &realtime() { return realtime_; }

 protected:
  bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
  void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

 private:
  QCoro::Task<> respond(HttpRequest request, QHttpServerResponder responder,
                        QPointer<QTcpSocket> socket);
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
  UpdateSite updateSite_;
  RealtimeHub realtime_;
};

}  // namespace velatto::backend
