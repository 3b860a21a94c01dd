/*
 * Implements staff sign-in, refresh and sign-out against the auth endpoints. Every request goes
 * through authRequest and then the shared transport, and FailureReporter inspects each reply.
 * Session state lives only in StaffSessionStore: sign-in and refresh save the new session, while a
 * refused refresh or a sign-out removes it, and each of these emits a signal. Refreshes go through
 * refreshFlight_, so currentSession, accessTokenForRequest and the auto-refresh timer never run
 * two refreshes at once.
 */
#include "app/backend/staff_auth.h"

#include <QJsonDocument>
#include <QPointer>

namespace velatto::backend {

namespace {

BackendError sessionMissing() {
  BackendError error;
  error.message = QStringLiteral("Auth session missing!");
  error.status = 400;
  return error;
}

}  // namespace

StaffAuth::StaffAuth(const platform::RuntimeConfig &config, HttpTransport &transport,
                     FailureReporter &failures, StaffSessionStore &store, platform::Clock &clock,
                     QObject *parent)
    : QObject(parent),
      config_(config),
      transport_(transport),
      failures_(failures),
      store_(store),
      clock_(clock) {}

StaffAuth::~StaffAuth() = default;

HttpRequest StaffAuth::authRequest(const QByteArray &method, const QString &path,
                                   const QString &bearer) const {
  HttpRequest request;
  request.method = method;
  request.url = QUrl(config_.backendUrl + path);
  // Every request carries the anon key as apikey. The bearer is the caller's choice: token grants
  // pass the anon key, while user and logout calls pass the session's access token.
  request.setHeader("apikey", config_.anonKey.toUtf8());
  request.setHeader("Authorization", "Bearer " + bearer.toUtf8());
  request.setHeader("Content-Type", "application/json");
  return request;
}

QCoro::Task<BackendResult<StaffSession>> StaffAuth::tokenGrant(QByteArray grantType,
                                                               QJsonObject body) {
  auto request = authRequest(
      "POST", QStringLiteral("/auth/v1/token?grant_type=") + QString::fromLatin1(grantType),
      config_.anonKey);
  request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  const auto reply = co_await transport_.send(request);
  // This runs before the success check, so failing replies are inspected as well.
  failures_.inspect(request, reply);
  if (!reply.isSuccess()) co_return std::unexpected(errorFromReply(reply));
  const auto json = jsonBody(reply);
  if (!json) co_return std::unexpected(json.error());
  // The clock is passed so that a reply carrying only expires_in gets an absolute expires_at.
  auto session = StaffSession::fromJson(json->toObject(), clock_.nowMs());
  if (!session) {
    BackendError error;
    error.code = BackendError::kInvalidReply;
    error.message = QStringLiteral("Resposta inválida do servidor");
    error.status = reply.status;
    co_return std::unexpected(error);
  }
  co_return *session;
}

QCoro::Task<BackendResult<StaffSession>> StaffAuth::signInWithPassword(QString email,
                                                                       QString password,
                                                                       QString captchaToken) {
  QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
  if (!captchaToken.isEmpty()) {
    // The captcha token is nested under gotrue_meta_security rather than sent at the top level.
    body.insert(QStringLiteral("gotrue_meta_security"),
                QJsonObject{{QStringLiteral("captcha_token"), captchaToken}});
  }
  // The password is held only while the grant runs, so liveSecrets can name it during the request
  // and its failure inspection. It is cleared on success and on failure alike.
  passwordInUse_ = password;
  auto result = co_await tokenGrant(QByteArray("password"), std::move(body));
  passwordInUse_.clear();
  // A failed sign-in leaves the stored session untouched and emits nothing.
  if (!result) co_return result;
  store_.save(*result);
  emit signedIn(result->toJson());
  co_return result;
}

QCoro::Task<BackendResult<StaffSession>> StaffAuth::refreshSession() {
  co_return co_await refreshFlight_.run([this] { return attemptRefresh(); });
}

QCoro::Task<BackendResult<StaffSession>> StaffAuth::attemptRefresh() {
  const auto stored = store_.load();
  // With no refresh token this fails with status 400 and sends no request. Because 400 is not
  // retryable, no sign-out is emitted here either, since nothing was attempted.
  if (!stored || stored->refreshToken.isEmpty()) co_return std::unexpected(sessionMissing());
  const QPointer<StaffAuth> self(this);
  // Built before the co_await: g++ 12 cannot keep QStringLiteral temporaries in a coroutine frame.
  QJsonObject body;
  body.insert(QStringLiteral("refresh_token"), stored->refreshToken);
  auto result = co_await tokenGrant(QByteArray("refresh_token"), std::move(body));
  // The object may have been destroyed while the request was in flight. In that case the result is
  // returned without touching store_ or emitting a signal.
  if (!self) co_return result;
  if (result) {
    // Some replies omit the user; keep the one we had.
    if (result->user.isEmpty()) result->user = stored->user;
    store_.save(*result);
    emit tokenRefreshed(result->toJson());
    co_return result;
  }
  const int status = result.error().status;
  // Status 0 or 5xx keeps the session for a later try. Any other failure, such as 400 or 401,
  // clears the stored session and the default key and emits signedOut.
  const bool retryable = status == 0 || status >= 500;
  if (!retryable) {
    store_.remove();
    store_.removeDefaultSessionKey(config_.backendUrl);
    emit signedOut();
  }
  co_return result;
}

QCoro::Task<BackendResult<std::optional<StaffSession>>> StaffAuth::currentSession() {
  const auto stored = store_.load();
  // Being signed out is not an error: it answers an empty optional.
  if (!stored) co_return std::optional<StaffSession>();
  // Example: with expiresAt 1000 s and now at 910000 ms, 90000 ms are left and the stored session
  // is returned as is. At 910001 ms only 89999 ms are left, so a refresh runs.
  if (stored->msLeftAt(clock_.nowMs()) >= kExpiryMargin.count())
    co_return std::optional<StaffSession>(*stored);
  const auto refreshed = co_await refreshSession();
  // A failed refresh is reported as an error, even if the stored token still has up to
  // kExpiryMargin to run.
  if (!refreshed) co_return std::unexpected(refreshed.error());
  co_return std::optional<StaffSession>(*refreshed);
}

QCoro::Task<BackendResult<QJsonObject>> StaffAuth::currentUser() {
  const auto session = co_await currentSession();
  if (!session) co_return std::unexpected(session.error());
  if (!*session) co_return std::unexpected(sessionMissing());
  // The session here has just been refreshed if it was near its end, so the token sent is current.
  const auto request = authRequest("GET", QStringLiteral("/auth/v1/user"), (*session)->accessToken);
  const auto reply = co_await transport_.send(request);
  failures_.inspect(request, reply);
  if (!reply.isSuccess()) co_return std::unexpected(errorFromReply(reply));
  const auto json = jsonBody(reply);
  if (!json) co_return std::unexpected(json.error());
  co_return json->toObject();
}

QCoro::Task<BackendResult<void>> StaffAuth::signOut() {
  const auto stored = store_.load();
  const QPointer<StaffAuth> self(this);
  BackendResult<void> outcome;
  if (stored) {
    auto request =
        authRequest("POST", QStringLiteral("/auth/v1/logout?scope=local"), stored->accessToken);
    const auto reply = co_await transport_.send(request);
    // If the object was destroyed during the logout request, it returns before the store is
    // cleared or a signal is emitted.
    if (!self) co_return outcome;
    failures_.inspect(request, reply);
    // A failed logout reply is returned to the caller, but the local cleanup below still runs.
    if (!reply.isSuccess()) outcome = std::unexpected(errorFromReply(reply));
  }
  store_.remove();
  store_.removeDefaultSessionKey(config_.backendUrl);
  emit signedOut();
  co_return outcome;
}

QCoro::Task<std::optional<QString>> StaffAuth::accessTokenForRequest() {
  const auto session = co_await currentSession();
  // Errors and a missing session both come out as nullopt, so the caller cannot tell them apart.
  if (session && *session) co_return (*session)->accessToken;
  co_return std::nullopt;
}

void StaffAuth::startAutoRefresh() {
  // The timer is created once; calling this again only restarts it.
  if (!autoRefresh_) autoRefresh_ = clock_.makeTimer();
  autoRefresh_->start(kAutoRefreshTick, [this] { autoRefreshTick(); });
}

void StaffAuth::autoRefreshTick() {
  // The timer is restarted before any check, so an early return below still leaves the next tick
  // scheduled.
  autoRefresh_->start(kAutoRefreshTick, [this] { autoRefreshTick(); });
  const auto stored = store_.load();
  if (!stored || stored->refreshToken.isEmpty()) return;
  // Refresh when the session would fall inside the margin before the next tick.
  if (stored->msLeftAt(clock_.nowMs()) >= (kExpiryMargin + kAutoRefreshTick).count()) return;
  // Not awaited: the outcome is announced through the signals.
  [](QPointer<StaffAuth> self) -> QCoro::Task<> {
    if (self) co_await self->refreshSession();
  }(QPointer<StaffAuth>(this));
}

QStringList StaffAuth::liveSecrets() const {
  QStringList secrets;
  // Empty or short tokens are added as they are; Redactor's length filter drops them.
  if (const auto stored = store_.load()) secrets << stored->accessToken << stored->refreshToken;
  if (!passwordInUse_.isEmpty()) secrets << passwordInUse_;
  return secrets;
}

}  // namespace velatto::backend
