/*
 * Serves the local auth endpoints, with replies in a hosted auth service's JSON shape. handle
 * routes on endpoint and method. Health and settings need no API key, and every other endpoint
 * does. Password sign-in is throttled per e-mail and address before the database runs
 * auth.sign_in_with_password. Refresh, current user and sign-out also go through database
 * functions run as the service role. session() turns a user row into an access token signed with
 * the configured secret, together with the refresh token the database returned.
 */
#include "gateway/auth/auth_routes.h"

#include "gateway/auth/jwt.h"
#include "gateway/auth/password_rules.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velatto::backend {

namespace {

// The code and the message are each sent under two keys, and every reply carries the same version
// header.
HttpReply authError(int status, const QString &code, const QString &message) {
  return HttpReply::json(
             status,
             QJsonObject{
                 {"code", code}, {"error_code", code}, {"message", message}, {"msg", message}})
      .withHeader("X-Supabase-Api-Version", "2024-01-01");
}

// The auth service's answer to a throttled client.
HttpReply rateLimited(qint64 retryAfterSeconds) {
  // Retry-After carries the throttle's whole seconds until an attempt comes back.
  return authError(429, QStringLiteral("over_request_rate_limit"),
                   QStringLiteral("Request rate limit reached"))
      .withHeader("Retry-After", QByteArray::number(retryAfterSeconds));
}

HttpReply authJson(const QJsonObject &body) {
  return HttpReply::json(200, body).withHeader("X-Supabase-Api-Version", "2024-01-01");
}

// A body that is not a JSON object reads as an empty object, so its fields read as empty strings.
QJsonObject bodyObject(const HttpRequest &request) {
  return QJsonDocument::fromJson(request.body).object();
}

QJsonObject parseJson(const QByteArray &text) {
  return QJsonDocument::fromJson(text).object();
}

}  // namespace

QCoro::Task<HttpReply> AuthRoutes::handle(const HttpRequest &request, const QString &endpoint) {
  // These two answer before the API key check, with fixed bodies.
  if (endpoint == QLatin1String("health") || endpoint == QLatin1String("settings")) {
    co_return authJson(endpoint == QLatin1String("health")
                           ? QJsonObject{{"name", "GoTrue"},
                                         {"version", "velatto-local"},
                                         {"description", "local auth"}}
                           : QJsonObject{{"external", QJsonObject{{"email", true}}},
                                         {"disable_signup", true},
                                         {"mailer_autoconfirm", true}});
  }
  const CallerResolver callers(context_);
  // Every endpoint below requires the API key.
  if (auto rejected = callers.rejectWithoutApiKey(request)) co_return *rejected;

  if (endpoint == QLatin1String("token") && request.method == "POST") {
    // The grant type comes from the query string, while the credentials come from the body.
    const QString grant = request.queryValue(QStringLiteral("grant_type"));
    if (grant == QLatin1String("password")) co_return co_await passwordGrant(request);
    if (grant == QLatin1String("refresh_token")) {
      const QString token = bodyObject(request).value("refresh_token").toString();
      if (token.isEmpty()) {
        co_return authError(400, QStringLiteral("validation_failed"),
                            QStringLiteral("Refresh Token is required"));
      }
      auto refreshed = co_await refresh(token);
      // A failed refresh already carries its finished error reply.
      co_return refreshed ? authJson(*refreshed) : refreshed.error();
    }
    co_return authError(400, QStringLiteral("unsupported_grant_type"),
                        QStringLiteral("unsupported_grant_type"));
  }
  if (endpoint == QLatin1String("user") && request.method == "GET")
    co_return co_await currentUser(request);
  if (endpoint == QLatin1String("logout") && request.method == "POST")
    co_return co_await signOut(request);
  // Sign-up is always refused with 422. Any other endpoint or method answers 404.
  if (endpoint == QLatin1String("signup") && request.method == "POST") {
    co_return authError(422, QStringLiteral("signup_disabled"),
                        QStringLiteral("Signups not allowed for this instance"));
  }
  co_return authError(404, QStringLiteral("not_found"), QStringLiteral("Not Found"));
}

QJsonObject AuthRoutes::session(const QJsonObject &user, const QString &sessionId,
                                const QString &refreshToken) const {
  const qint64 now = context_.nowSeconds();
  // For example, now 1000 with a jwtExpirySeconds of 3600 gives exp and expires_at 4600, and
  // expires_in 3600.
  const qint64 expiresAt = now + context_.config.jwtExpirySeconds;
  const QJsonObject claims{
      {"aud", "authenticated"},
      {"exp", double(expiresAt)},
      {"iat", double(now)},
      {"iss", context_.publicUrl + QStringLiteral("/auth/v1")},
      {"sub", user.value("id")},
      {"email", user.value("email")},
      {"phone", ""},
      {"app_metadata", user.value("app_metadata")},
      {"user_metadata", user.value("user_metadata")},
      {"role", "authenticated"},
      {"aal", "aal1"},
      {"amr", QJsonArray{QJsonObject{{"method", "password"}, {"timestamp", double(now)}}}},
      {"session_id", sessionId},
      {"is_anonymous", false}};
  return QJsonObject{
      {"access_token", QString::fromLatin1(Jwt::sign(claims, context_.config.jwtSecret))},
      {"token_type", "bearer"},
      {"expires_in", context_.config.jwtExpirySeconds},
      {"expires_at", double(expiresAt)},
      {"refresh_token", refreshToken},
      {"user", user}};
}

QCoro::Task<HttpReply> AuthRoutes::passwordGrant(const HttpRequest &request) {
  const QJsonObject body = bodyObject(request);
  const QString email = body.value("email").toString();
  const QString password = body.value("password").toString();
  // Checks run in this order: empty email, empty password, password rules, throttle, database.
  // Only the last two cost a token or a bcrypt.
  if (email.isEmpty() || password.isEmpty()) {
    co_return authError(400, QStringLiteral("validation_failed"),
                        email.isEmpty() ? QStringLiteral("missing email or phone")
                                        : QStringLiteral("missing password"));
  }
  if (const auto problem = passwordProblem(password)) {
    co_return authError(400, QStringLiteral("validation_failed"),
                        *problem == PasswordProblem::TooLong
                            ? QStringLiteral("Password cannot be longer than 72 bytes")
                            : QStringLiteral("Password cannot contain a NUL character"));
  }
  // Every attempt costs a bcrypt: guesses are throttled per e-mail and per address.
  const QString account = email.trimmed().toLower();
  if (const auto taken =
          context_.guesses.take(GuessLimits::Kind::SignIn, account, request.peerAddress);
      !taken) {
    co_return rateLimited(taken.error());
  }
  QList<PgStatement> outcomeStatements{
      PgStatement{"select user_json::text, session_id::text, refresh_token "
                  "from auth.sign_in_with_password($1, $2, $3)",
                  {email.toUtf8(), password.toUtf8(), request.header("user-agent").left(500)}}};
  const auto outcome =
      co_await runAsCaller(context_.pool, serviceRoleCaller(), std::move(outcomeStatements));
  // A database error answers 500 and keeps the token taken, like a wrong password.
  if (!outcome)
    co_return authError(500, QStringLiteral("unexpected_failure"), outcome.error().message);
  const PgRows &rows = outcome->first();
  // No row means the database rejected the credentials.
  if (rows.rows.isEmpty()) {
    co_return authError(400, QStringLiteral("invalid_credentials"),
                        QStringLiteral("Invalid login credentials"));
  }
  // Only a successful sign-in gives the attempt back, so failures alone use up the allowance.
  context_.guesses.succeeded(GuessLimits::Kind::SignIn, account, request.peerAddress);
  // Columns 0 to 2 are the user JSON, the session id and the new refresh token.
  co_return authJson(session(parseJson(rows.text(0, 0)), QString::fromUtf8(rows.text(0, 1)),
                             QString::fromUtf8(rows.text(0, 2))));
}

QCoro::Task<std::expected<QJsonObject, HttpReply>> AuthRoutes::refresh(
    const QString &refreshToken) {
  QList<PgStatement> outcomeStatements{
      PgStatement{"select outcome, user_json::text, session_id::text, refresh_token "
                  "from auth.refresh_session($1)",
                  {refreshToken.toUtf8()}}};
  const auto outcome =
      co_await runAsCaller(context_.pool, serviceRoleCaller(), std::move(outcomeStatements));
  if (!outcome) {
    co_return std::unexpected(
        authError(500, QStringLiteral("unexpected_failure"), outcome.error().message));
  }
  const PgRows &rows = outcome->first();
  // Column 0 is the database's outcome word. Columns 1 to 3 are the user JSON, the session id and
  // the rotated refresh token.
  const QByteArray result = rows.text(0, 0);
  if (result == "already_used") {
    co_return std::unexpected(authError(400, QStringLiteral("refresh_token_already_used"),
                                        QStringLiteral("Invalid Refresh Token: Already Used")));
  }
  // Any outcome other than "ok" or "already_used" is reported as token not found.
  if (result != "ok") {
    co_return std::unexpected(
        authError(400, QStringLiteral("refresh_token_not_found"),
                  QStringLiteral("Invalid Refresh Token: Refresh Token Not Found")));
  }
  co_return session(parseJson(rows.text(0, 1)), QString::fromUtf8(rows.text(0, 2)),
                    QString::fromUtf8(rows.text(0, 3)));
}

// Resolves the bearer token to a user session. A missing token answers 401. A token that fails
// verification answers 403, with an expired token told apart from a bad signature. A token that is
// not a user's or has no session id also answers 403.
QCoro::Task<std::expected<std::pair<Caller, QJsonObject>, HttpReply>> AuthRoutes::sessionCaller(
    const HttpRequest &request) {
  const QByteArray token = CallerResolver::bearerToken(request);
  if (token.isEmpty()) {
    co_return std::unexpected(authError(401, QStringLiteral("no_authorization"),
                                        QStringLiteral("This endpoint requires a Bearer token")));
  }
  const auto caller = CallerResolver(context_).fromToken(token);
  if (!caller) {
    co_return std::unexpected(authError(
        403, QStringLiteral("bad_jwt"),
        caller.error() == JwtFailure::Expired
            ? QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid "
                             "claims: token is expired")
            : QStringLiteral(
                  "invalid JWT: unable to parse or verify signature, signature is invalid")));
  }
  if (!caller->isUser() || caller->sessionId().isEmpty()) {
    co_return std::unexpected(authError(403, QStringLiteral("bad_jwt"),
                                        QStringLiteral("invalid claim: missing sub claim")));
  }
  // The session must still exist in the database and belong to the token's user. A signed but
  // signed-out token fails here.
  QList<PgStatement> outcomeStatements{
      PgStatement{"select auth.user_of_session($1::uuid, $2::uuid)::text",
                  {caller->sessionId().toUtf8(), caller->userId().toUtf8()}}};
  const auto outcome =
      co_await runAsCaller(context_.pool, serviceRoleCaller(), std::move(outcomeStatements));
  if (!outcome) {
    // A database error here also answers 403 bad_jwt, carrying the database's message.
    co_return std::unexpected(authError(403, QStringLiteral("bad_jwt"), outcome.error().message));
  }
  // A SQL null means the session no longer exists.
  const std::optional<QByteArray> user = outcome->first().value(0, 0);
  if (!user) {
    co_return std::unexpected(
        authError(403, QStringLiteral("session_not_found"),
                  QStringLiteral("Session from session_id claim in JWT does not exist")));
  }
  co_return std::pair{*caller, parseJson(*user)};
}

QCoro::Task<HttpReply> AuthRoutes::currentUser(const HttpRequest &request) {
  auto found = co_await sessionCaller(request);
  if (!found) co_return found.error();
  co_return authJson(found->second);
}

QCoro::Task<HttpReply> AuthRoutes::signOut(const HttpRequest &request) {
  auto found = co_await sessionCaller(request);
  if (!found) co_return found.error();
  // Only the session named in the token is ended. Success answers 204 with no body.
  QList<PgStatement> outcomeStatements{
      PgStatement{"select auth.sign_out($1::uuid)", {found->first.sessionId().toUtf8()}}};
  const auto outcome =
      co_await runAsCaller(context_.pool, serviceRoleCaller(), std::move(outcomeStatements));
  if (!outcome)
    co_return authError(500, QStringLiteral("unexpected_failure"), outcome.error().message);
  co_return HttpReply::empty(204);
}

}  // namespace velatto::backend
