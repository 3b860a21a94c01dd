/*
 * Turns a request's credentials into a Caller and runs SQL under that caller's identity.
 * rejectWithoutApiKey first admits the request only with the configured anon or service key.
 * resolve then takes the bearer token, or the API key when there is none, and passes it to
 * fromToken, which verifies the token against the shared secret and checks its role. runAsCaller
 * puts a role-and-claims statement before the caller's statements and strips that statement's
 * result again.
 */
#include "gateway/auth/caller.h"

#include <QJsonDocument>

namespace velatto::backend {

std::optional<HttpReply> CallerResolver::rejectWithoutApiKey(const HttpRequest &request) const {
  QByteArray key = request.header("apikey");
  // The header wins, and the query parameter is read only when the header is absent or empty.
  if (key.isEmpty()) key = request.queryValue(QStringLiteral("apikey")).toUtf8();
  if (key.isEmpty()) {
    return HttpReply::json(
        401, QJsonObject{{"message", "No API key found in request"},
                         {"hint", "No `apikey` request header or url param was found."}});
  }
  // Any key that is neither configured key is refused, even one that would verify as a token.
  if (key != context_.config.anonKey && key != context_.config.serviceRoleKey) {
    return HttpReply::json(
        401, QJsonObject{{"message", "Invalid API key"},
                         {"hint", "Double check your Supabase `anon` or `service_role` API key."}});
  }
  return std::nullopt;
}

QByteArray CallerResolver::bearerToken(const HttpRequest &request) {
  const QByteArray authorization = request.header("authorization").trimmed();
  // The value is trimmed first, so a bare "Bearer " shrinks to six bytes and yields an empty
  // token. The scheme is matched case-insensitively.
  if (authorization.size() > 7 &&
      authorization.left(7).compare("bearer ", Qt::CaseInsensitive) == 0) {
    return authorization.mid(7).trimmed();
  }
  return {};
}

std::expected<Caller, JwtFailure> CallerResolver::fromToken(const QByteArray &token) const {
  auto claims = Jwt::verify(token, context_.config.jwtSecret, context_.nowSeconds());
  if (!claims) return std::unexpected(claims.error());
  const QByteArray role = claims->value("role").toString().toUtf8();
  // Only the three database roles pass, and any other role claim counts as Malformed.
  if (role != "anon" && role != "authenticated" && role != "service_role") {
    return std::unexpected(JwtFailure::Malformed);
  }
  // An authenticated token must name its user in `sub`, which userId reads.
  if (role == "authenticated" && claims->value("sub").toString().isEmpty()) {
    return std::unexpected(JwtFailure::Malformed);
  }
  return Caller{role, *claims};
}

std::expected<Caller, RestError> CallerResolver::resolve(const HttpRequest &request) const {
  QByteArray token = bearerToken(request);
  // With no bearer token, the API key itself is verified as a JWT. An empty key reaches verify as
  // a single part and fails as Malformed, so the reply is PGRST301.
  if (token.isEmpty()) {
    token = request.header("apikey");
    if (token.isEmpty()) token = request.queryValue(QStringLiteral("apikey")).toUtf8();
  }
  auto caller = fromToken(token);
  if (caller) return *caller;
  const bool expired = caller.error() == JwtFailure::Expired;
  return std::unexpected(RestError{401, expired ? "PGRST303" : "PGRST301",
                                   QString::fromUtf8(Jwt::describe(caller.error())), std::nullopt,
                                   std::nullopt});
}

const Caller &serviceRoleCaller() {
  // Built once, on the first call, and shared by every caller after that.
  static const Caller service{"service_role", QJsonObject{{"role", "service_role"}}};
  return service;
}

QCoro::Task<PgOutcome> runAsCaller(PgPool &pool, const Caller &caller,
                                   QList<PgStatement> statements) {
  const QByteArray claims = QJsonDocument(caller.claims).toJson(QJsonDocument::Compact);
  // A third argument of true makes each setting last only until the end of the current
  // transaction.
  statements.prepend(
      PgStatement{"select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
                  {caller.role, claims}});
  auto outcome = co_await pool.run(std::move(statements));
  // Drops the result of the set_config statement, so results line up by index with the caller's
  // own statements.
  if (outcome && !outcome->isEmpty()) outcome->removeFirst();
  co_return outcome;
}

}  // namespace velatto::backend
