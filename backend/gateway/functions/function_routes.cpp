/*
 * Applies the gateway's checks to a call of a named edge function, in a fixed order, and then runs
 * it. An unknown name gives 404, a method other than POST gives 405, a missing or invalid bearer
 * gives 401 when the function requires a JWT, and a body that is not a JSON object gives 400.
 */
#include "gateway/functions/function_routes.h"

#include <QJsonDocument>

namespace velatto::backend {

QCoro::Task<HttpReply> FunctionRoutes::handle(const HttpRequest &request, const QString &name) {
  const EdgeFunction *function = registry_.find(name);
  if (!function) {
    co_return HttpReply::json(
        404, QJsonObject{{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
  }
  if (request.method != "POST") {
    co_return HttpReply::json(
        405, QJsonObject{{"code", "METHOD_NOT_ALLOWED"}, {"message", "Only POST is accepted"}});
  }
  const CallerResolver callers(context_);
  std::optional<Caller> caller;
  const QByteArray bearer = CallerResolver::bearerToken(request);
  if (function->requiresJwt) {
    if (bearer.isEmpty()) {
      co_return HttpReply::json(
          401, QJsonObject{{"code", 401}, {"message", "Missing authorization header"}});
    }
    auto verified = callers.fromToken(bearer);
    if (!verified)
      co_return HttpReply::json(401, QJsonObject{{"code", 401}, {"message", "Invalid JWT"}});
    caller = *verified;
  }
  // A valid X-Auth-Token replaces the caller taken from the bearer. An invalid one is ignored,
  // which leaves the bearer's caller, or no caller when the function needs no JWT.
  if (const QByteArray userToken = request.header("x-auth-token"); !userToken.isEmpty()) {
    if (auto verified = callers.fromToken(userToken)) caller = *verified;
  }
  QJsonObject body;
  // An empty or whitespace-only body becomes an empty object rather than a 400.
  if (!request.body.trimmed().isEmpty()) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
      co_return HttpReply::json(
          400, QJsonObject{{"success", false}, {"error", "Corpo da requisição inválido"}});
    }
    body = document.object();
  }
  // Bound to a local: GCC 12 destroys temporaries inside a co_await expression twice.
  const FunctionCall call{request, body, caller};
  co_return co_await function->run(context_, call);
}

}  // namespace velatto::backend
