#include "gateway/http/gateway_server.h"

#include <QElapsedTimer>
#include <QHttpServerRequest>

#include <cstdio>
#include <exception>

namespace velatto::backend {

namespace {

HttpReply notFound() {
  return HttpReply::json(404, QJsonObject{{"code", "NOT_FOUND"}, {"message", "Not Found"}});
}

bool isWebsocketUpgrade(const QHttpServerRequest &request) {
  return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

}  // namespace

GatewayServer::GatewayServer(GatewayContext &context, std::chrono::milliseconds latency,
                             QString updatesDir)
    : context_(context),
      latency_(latency),
      auth_(context),
      functions_(FunctionRegistry::standard(auth_)),
      tables_(context),
      rpc_(context),
      functionRoutes_(context, functions_),
      sentry_(context),
      postalCodes_(context),
      updateSite_(std::move(updatesDir)),
      realtime_(context) {
  connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
    while (hasPendingWebSocketConnections()) realtime_.accept(nextPendingWebSocketConnection());
  });
}

bool GatewayServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
  if (request.url().path() == QLatin1String("/realtime/v1/websocket") &&
      isWebsocketUpgrade(request)) {
    return true;  // writing nothing lets the server complete the websocket handshake
  }
  HttpRequest copy = HttpRequest::from(request);
  QHttpServerResponder responder = makeResponder(request, socket);
  if (copy.body.size() > context_.config.maxBodyBytes) {
    writeReply(
        responder,
        HttpReply::json(413, QJsonObject{{"code", "PGRST413"}, {"message", "Payload Too Large"}}),
        false);
    return true;
  }
  respond(std::move(copy), std::move(responder), QPointer<QTcpSocket>(socket));
  return true;
}

void GatewayServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
  QHttpServerResponder responder = makeResponder(request, socket);
  writeReply(responder, notFound(), false);
}

QCoro::Task<> GatewayServer::respond(HttpRequest request, QHttpServerResponder responder,
                                     QPointer<QTcpSocket> socket) {
  QElapsedTimer timer;
  timer.start();
  HttpReply reply;
  try {
    reply = co_await dispatch(request);
  } catch (const std::exception &error) {
    reply = HttpReply::json(
        500, QJsonObject{{"code", "INTERNAL"}, {"message", QString::fromUtf8(error.what())}});
  } catch (...) {
    reply = HttpReply::json(500, QJsonObject{{"code", "INTERNAL"}, {"message", "internal error"}});
  }
  if (latency_.count() > 0) co_await context_.clock.sleep(latency_);
  const bool connected = socket && socket->state() == QAbstractSocket::ConnectedState;
  if (connected) writeReply(responder, reply, request.isHead());
  std::fprintf(stderr, "%s %s %d %.1fms%s\n", request.method.constData(), qPrintable(request.path),
               reply.status, double(timer.nsecsElapsed()) / 1e6, connected ? "" : " (client gone)");
  std::fflush(stderr);
}

QCoro::Task<HttpReply> GatewayServer::dispatch(const HttpRequest &request) {
  if (request.method == "OPTIONS") {
    co_return HttpReply::empty(200)
        .withHeader("Access-Control-Allow-Methods", "GET, HEAD, POST, PATCH, PUT, DELETE, OPTIONS")
        .withHeader("Access-Control-Allow-Headers",
                    "authorization, x-client-info, apikey, content-type, prefer, range, accept, "
                    "accept-profile, content-profile, x-auth-token, x-supabase-api-version, "
                    "x-sentry-auth")
        .withHeader("Access-Control-Max-Age", "86400");
  }
  QStringList parts = request.path.split(QLatin1Char('/'));
  if (parts.size() > 1 && parts.last().isEmpty()) parts.removeLast();  // trailing slash
  const qsizetype segments = parts.size();
  // Padded so that every name below is an lvalue: a temporary inside a co_await expression is
  // destroyed twice by GCC 12.
  while (parts.size() < 5) parts.append(QString());
  const QString &area = parts[1];
  const bool v1 = parts[2] == QLatin1String("v1");
  if (area == QLatin1String("rest") && v1) {
    if (segments == 5 && parts[3] == QLatin1String("rpc"))
      co_return co_await rpc_.handle(request, parts[4]);
    if (segments == 4) co_return co_await tables_.handle(request, parts[3]);
  } else if (area == QLatin1String("auth") && v1 && segments == 4) {
    co_return co_await auth_.handle(request, parts[3]);
  } else if (area == QLatin1String("functions") && v1 && segments == 4) {
    co_return co_await functionRoutes_.handle(request, parts[3]);
  } else if (area == QLatin1String("api") && segments == 4 &&
             (parts[3] == QLatin1String("envelope") || parts[3] == QLatin1String("store"))) {
    co_return co_await sentry_.handle(request, parts[2], parts[3]);
  } else if (area == QLatin1String("ws") && segments == 4 && parts[3] == QLatin1String("json")) {
    co_return co_await postalCodes_.handle(request, parts[2]);
  } else if (request.path == QLatin1String("/") || area == QLatin1String("health")) {
    co_return HttpReply::json(200, QJsonObject{{"status", "ok"}});
  } else if (auto update = updateSite_.handle(request)) {
    co_return *update;
  }
  co_return notFound();
}

}  // namespace velatto::backend
