/*
 * Builds every route family over one shared context and routes each HTTP request by its path
 * segments to one of them. The listener calls respond() for each request. respond() awaits
 * dispatch(), turns any exception into a 500, waits the configured latency, writes the reply only
 * if the connection object still exists, and logs one line to stderr. Sockets the listener hands
 * over go to the websocket server, whose accepted connections go to the realtime hub.
 */
#include "gateway/http/gateway_server.h"

#include "gateway/storage/public_storage.h"

#include <QElapsedTimer>

#include <cstdio>
#include <exception>

namespace velatto::backend {

namespace {

HttpReply notFound() {
  return HttpReply::json(404, QJsonObject{{"code", "NOT_FOUND"}, {"message", "Not Found"}});
}

}  // namespace

GatewayServer::GatewayServer(GatewayContext &context, const HttpLimits &limits,
                             std::chrono::milliseconds latency, QString updatesDir)
    : context_(context),
      latency_(latency),
      auth_(context),
      functions_(FunctionRegistry::standard(auth_)),
      tables_(context),
      rpc_(context),
      functionRoutes_(context, functions_),
      sentry_(context),
      postalCodes_(context),
      paymentPages_(context),
      updateSite_(std::move(updatesDir)),
      realtime_(context),
      websockets_(QStringLiteral("velatto-realtime"), QWebSocketServer::NonSecureMode),
      listener_(
          limits,
          [this](HttpRequest request, QPointer<HttpConnection> connection, quint64 id) {
            respond(std::move(request), std::move(connection), id);
          },
          [this](QTcpSocket *socket) { websockets_.handleConnection(socket); }) {
  websockets_.setHandshakeTimeout(limits.headTimeout);
  // Drains every pending websocket in one signal and passes ownership of each to the realtime hub.
  connect(&websockets_, &QWebSocketServer::newConnection, this, [this] {
    while (websockets_.hasPendingConnections())
      realtime_.accept(std::unique_ptr<QWebSocket>(websockets_.nextPendingConnection()));
  });
}

QCoro::Task<> GatewayServer::respond(HttpRequest request, QPointer<HttpConnection> connection,
                                     quint64 id) {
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
  // The added latency applies to every reply, errors included. It comes before the connection
  // check, so a client that leaves during the wait is logged as gone.
  if (latency_.count() > 0) co_await context_.clock.sleep(latency_);
  // The QPointer becomes null once the connection object is deleted, for example after the client
  // disconnects. The answer is then dropped and only logged.
  const bool connected = !connection.isNull();
  if (connected) connection->answer(id, reply, request.isHead());
  std::fprintf(stderr, "%s %s %d %.1fms%s\n", request.method.constData(), qPrintable(request.path),
               reply.status, double(timer.nsecsElapsed()) / 1e6, connected ? "" : " (client gone)");
  std::fflush(stderr);
}

QCoro::Task<HttpReply> GatewayServer::dispatch(const HttpRequest &request) {
  // Every OPTIONS request gets the CORS preflight answer before routing, whatever its path.
  if (request.method == "OPTIONS") {
    co_return HttpReply::empty(200)
        .withHeader("Access-Control-Allow-Methods", "GET, HEAD, POST, PATCH, PUT, DELETE, OPTIONS")
        .withHeader("Access-Control-Allow-Headers",
                    "authorization, x-client-info, apikey, content-type, prefer, range, accept, "
                    "accept-profile, content-profile, x-auth-token, x-supabase-api-version, "
                    "x-sentry-auth")
        .withHeader("Access-Control-Max-Age", "86400");
  }
  // "/functions/v1/x" splits into "", "functions", "v1" and "x". So parts[1] is the area, and
  // segments, counted before padding, includes the leading empty part: 4 here.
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
  } else if (segments == 3 && PaymentPages::serves(area)) {
    co_return co_await paymentPages_.handle(request, area, parts[2]);
  } else if (request.path == QLatin1String("/") || area == QLatin1String("health")) {
    co_return HttpReply::json(200, QJsonObject{{"status", "ok"}});
  } else if (auto object = PublicStorage::handle(request)) {
    co_return *object;
  } else if (auto update = updateSite_.handle(request)) {
    co_return *update;
  }
  co_return notFound();
}

}  // namespace velatto::backend
