/*
 * Sends HTTP calls to backend edge functions and turns each reply into an EdgeCallResult. Every
 * public verb leads into call(), which picks a bearer token, builds and sends the request, and
 * maps the reply. The staff session is tried first, then the customer token from
 * freshCustomerToken. A 401 on an authenticated call leads to one customer-token refresh through
 * tokenAfterRefresh and one repeat of the call. When no customer token can be had,
 * endCustomerLogin clears the store and fires the session-expired handler.
 */
#include "app/backend/edge_function_caller.h"

#include "app/backend/token_rules.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velatto::backend {

namespace {

// A body that fails to parse, such as an HTML error page, gives a null value, so
// EdgeCallResult::data is null while the raw bytes stay in body.
QJsonValue parsedBody(const QByteArray &body) {
  QJsonParseError error{};
  const auto document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError) return QJsonValue();
  return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// Null, undefined, "" and false are skipped, while numbers, true, objects and arrays count. For a
// body {"error": false, "details": "x"}, call() falls through to "x".
bool present(const QJsonValue &value) {
  if (value.isNull() || value.isUndefined()) return false;
  if (value.isString()) return !value.toString().isEmpty();
  if (value.isBool()) return value.toBool();
  return true;
}

}  // namespace

// Success gives empty text. A string error is returned as it is, an object or array as compact
// JSON, and anything else through QVariant, so a numeric error 5 reads "5".
QString EdgeCallResult::errorText() const {
  if (ok()) return {};
  if (error.isString()) return error.toString();
  if (error.isObject())
    return QString::fromUtf8(QJsonDocument(error.toObject()).toJson(QJsonDocument::Compact));
  if (error.isArray())
    return QString::fromUtf8(QJsonDocument(error.toArray()).toJson(QJsonDocument::Compact));
  return error.toVariant().toString();
}

EdgeFunctionCaller::EdgeFunctionCaller(const platform::RuntimeConfig &config,
                                       HttpTransport &transport, StaffAuth &staffAuth,
                                       CustomerTokenStore &customerTokens,
                                       CustomerTokenRefresher &refresher, platform::Clock &clock)
    : config_(config),
      transport_(transport),
      staffAuth_(staffAuth),
      customerTokens_(customerTokens),
      refresher_(refresher),
      clock_(clock) {}

// Every verb starts a first attempt (isRepeat false); only call() passes true, for its single
// retry after a 401.
QCoro::Task<EdgeCallResult> EdgeFunctionCaller::get(QString function, EdgeCallOptions options) {
  return call("GET", std::move(function), std::nullopt, std::move(options), false);
}
QCoro::Task<EdgeCallResult> EdgeFunctionCaller::post(QString function, QJsonValue body,
                                                     EdgeCallOptions options) {
  return call("POST", std::move(function), std::move(body), std::move(options), false);
}
QCoro::Task<EdgeCallResult> EdgeFunctionCaller::put(QString function, QJsonValue body,
                                                    EdgeCallOptions options) {
  return call("PUT", std::move(function), std::move(body), std::move(options), false);
}
QCoro::Task<EdgeCallResult> EdgeFunctionCaller::patch(QString function, QJsonValue body,
                                                      EdgeCallOptions options) {
  return call("PATCH", std::move(function), std::move(body), std::move(options), false);
}
QCoro::Task<EdgeCallResult> EdgeFunctionCaller::remove(QString function, EdgeCallOptions options) {
  return call("DELETE", std::move(function), std::nullopt, std::move(options), false);
}

// The store is cleared on every call, but the handler fires only once until tokenAfterRefresh
// succeeds and resets the flag. Several failing calls in a row therefore raise one notice.
void EdgeFunctionCaller::endCustomerLogin() {
  customerTokens_.clear();
  if (sessionExpiredCalled_) return;
  sessionExpiredCalled_ = true;
  if (sessionExpired_) sessionExpired_();
}

// Even when this refresh fails, the stored token may have been replaced in the meantime.
// newerToken compares it with the one that failed, and the login ends only if nothing newer is
// there.
QCoro::Task<std::optional<QString>> EdgeFunctionCaller::tokenAfterRefresh(QString old) {
  if (co_await refresher_.refresh()) {
    sessionExpiredCalled_ = false;
    co_return customerTokens_.accessToken();
  }
  if (auto newer =
          tokens::newerToken(customerTokens_.accessToken(), old, customerTokens_.serverNowMs()))
    co_return newer;
  endCustomerLogin();
  co_return std::nullopt;
}

// A missing token gives nullopt, which call() turns into "Não autenticado". A token with enough
// time left is used as it is; otherwise a refresh is tried, unless one was attempted within the
// throttle window.
QCoro::Task<std::optional<QString>> EdgeFunctionCaller::freshCustomerToken() {
  const auto token = customerTokens_.accessToken();
  if (!token) co_return std::nullopt;
  const auto left = tokens::secondsLeft(*token, customerTokens_.serverNowMs());
  if (left >= tokens::kRefreshWhenSecondsLeftBelow) co_return token;
  // Right after an attempt, a token that still has more than 30 s is good enough.
  const auto last = refresher_.lastAttemptMs();
  if (last && clock_.nowMs() - *last < CustomerTokenRefresher::kThrottle.count() &&
      left > tokens::kExpiryMarginSeconds)
    co_return token;
  co_return co_await tokenAfterRefresh(*token);
}

QCoro::Task<EdgeCallResult> EdgeFunctionCaller::call(QByteArray method, QString function,
                                                     std::optional<QJsonValue> body,
                                                     EdgeCallOptions options, bool isRepeat) {
  HttpRequest request;
  request.method = method;
  request.headers = options.headers;
  request.setHeader("Content-Type", "application/json");
  request.setHeader("apikey", config_.anonKey.toUtf8());

  std::optional<QString> token;
  // With requireAuth the staff session is asked first unless forceJwt is set, and the customer
  // token is the fallback. Without requireAuth the anonymous key itself is the bearer.
  if (options.requireAuth) {
    if (!options.forceJwt) token = co_await staffAuth_.accessTokenForRequest();
    if (!token) token = co_await freshCustomerToken();
    if (!token) co_return EdgeCallResult{QJsonValue(), kNotAuthenticated, 401};
    request.setHeader("X-Auth-Token", token->toUtf8());
    request.setHeader("Authorization", "Bearer " + token->toUtf8());
  } else {
    request.setHeader("Authorization", "Bearer " + config_.anonKey.toUtf8());
  }

  // Any text starting with "http" (so also "https") is used as the address; otherwise "orders"
  // becomes backendUrl + "/functions/v1/orders".
  request.url = function.startsWith(QLatin1String("http"))
                    ? QUrl(function)
                    : QUrl(config_.backendUrl + QStringLiteral("/functions/v1/") + function);
  if (body) request.body = compactJson(*body);

  const auto reply = co_await transport_.send(request);
  if (!reply.hasAnswer()) co_return EdgeCallResult{QJsonValue(), kNetworkError, 0};
  const auto data = parsedBody(reply.body);
  if (reply.isSuccess()) co_return EdgeCallResult{data, QJsonValue(), reply.status, reply.body};

  // There is at most one retry (isRepeat), only for authenticated calls and only while a customer
  // token is stored. The repeat picks its token again through the same path. If the refresh gives
  // nothing, the 401 falls through to the mapping below.
  if (reply.status == 401 && options.requireAuth && !isRepeat && customerTokens_.accessToken()) {
    if (co_await tokenAfterRefresh(*token))
      co_return co_await call(method, function, body, options, true);
  }
  // A body that is not a JSON object gives an empty object here, so the error becomes "Erro " plus
  // the status, e.g. "Erro 500".
  const auto object = data.toObject();
  QJsonValue error = object.value(QLatin1String("error"));
  if (!present(error)) error = object.value(QLatin1String("details"));
  if (!present(error)) error = QStringLiteral("Erro ") + QString::number(reply.status);
  co_return EdgeCallResult{data, error, reply.status, reply.body};
}

}  // namespace velatto::backend
