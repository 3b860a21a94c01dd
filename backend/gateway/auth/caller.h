#pragma once

#include "gateway/auth/jwt.h"
#include "gateway/db/pg_pool.h"
#include "gateway/gateway_context.h"
#include "gateway/http/http_exchange.h"
#include "gateway/rest/rest_error.h"

#include <QCoroTask>
#include <QJsonObject>

#include <expected>
#include <optional>

namespace velatto::backend {

// Who is calling: the database role the request runs as and the verified token claims.
struct Caller {
  QByteArray role;  // anon, authenticated or service_role
  QJsonObject claims;

  [[nodiscard]] bool isAnonymous() const { return role == "anon"; }
  [[nodiscard]] bool isUser() const { return role == "authenticated"; }
  [[nodiscard]] QString userId() const { return claims.value("sub").toString(); }
  [[nodiscard]] QString sessionId() const { return claims.value("session_id").toString(); }
};

// The hosted gateway's credential rules: an API key (anon or service) in the `apikey` header or
// query parameter opens the door; the bearer token, or else the API key itself, says who runs
// the request.
class CallerResolver {
 public:
  explicit CallerResolver(const GatewayContext &context) : context_(context) {}

  // A reply when the API key is missing or unknown.
  [[nodiscard]] std::optional<HttpReply> rejectWithoutApiKey(const HttpRequest &request) const;
  // The caller of a data request (401 with the PostgREST error when the token is bad).
  [[nodiscard]] std::expected<Caller, RestError> resolve(const HttpRequest &request) const;
  [[nodiscard]] std::expected<Caller, JwtFailure> fromToken(const QByteArray &token) const;
  [[nodiscard]] static QByteArray bearerToken(const HttpRequest &request);

 private:
  const GatewayContext &context_;
};

// The gateway's own work (auth tables, recordings) runs as service_role. A shared object, never a
// temporary: GCC 12 mishandles temporaries inside co_await expressions.
const Caller &serviceRoleCaller();

// Runs statements as the caller: one pipeline that first switches to the caller's role and
// claims for this transaction only. Returns the results of `statements` alone.
QCoro::Task<PgOutcome> runAsCaller(PgPool &pool, const Caller &caller,
                                   QList<PgStatement> statements);

}  // namespace velatto::backend
