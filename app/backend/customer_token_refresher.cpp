/*
 * Refreshes the customer's access and refresh tokens through the edge function auth-refresh and
 * saves a good answer in the token store. refresh runs attempt through a single flight, so callers
 * arriving while it runs share its result. attempt keeps the time of the last backend call and
 * answers from the stored tokens within the throttle window.
 */
#include "app/backend/customer_token_refresher.h"

#include "app/backend/token_rules.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velatto::backend {

CustomerTokenRefresher::CustomerTokenRefresher(const platform::RuntimeConfig &config,
                                               HttpTransport &transport, CustomerTokenStore &store,
                                               platform::Clock &clock)
    : config_(config), transport_(transport), store_(store), clock_(clock) {}

QCoro::Task<bool> CustomerTokenRefresher::refresh() {
  co_return co_await flight_.run([this] { return attempt(); });
}

QCoro::Task<bool> CustomerTokenRefresher::attempt() {
  const auto now = clock_.nowMs();
  // Example: last call at 10000 ms, new call at 13000 ms, so 3000 < 5000. No request is sent, and
  // the answer is whether the stored access token is unexpired by the server clock.
  if (lastAttemptMs_ && now - *lastAttemptMs_ < kThrottle.count()) {
    const auto token = store_.accessToken();
    co_return token && !tokens::isExpired(*token, store_.serverNowMs());
  }
  const auto refreshToken = store_.refreshToken();
  // Without a refresh token the timestamp is left alone, so no throttle window starts.
  if (!refreshToken) co_return false;
  // The time is recorded before sending, so a failed call also blocks new calls for 5 s.
  lastAttemptMs_ = now;

  HttpRequest request;
  request.method = "POST";
  request.url = QUrl(config_.backendUrl + QStringLiteral("/functions/v1/auth-refresh"));
  // The anonymous key is the bearer here; the expired customer token is not sent.
  request.setHeader("Authorization", "Bearer " + config_.anonKey.toUtf8());
  request.setHeader("Content-Type", "application/json");
  request.body = QJsonDocument(QJsonObject{{QStringLiteral("refreshToken"), *refreshToken}})
                     .toJson(QJsonDocument::Compact);
  const auto reply = co_await transport_.send(std::move(request));
  if (!reply.isSuccess()) co_return false;
  const auto body = QJsonDocument::fromJson(reply.body).object();
  const auto access = body.value(QLatin1String("accessToken"));
  const auto refreshed = body.value(QLatin1String("refreshToken"));
  // `success` must be exactly true and both tokens must be non-empty strings; otherwise nothing is
  // saved and the stored tokens stay as they were.
  if (body.value(QLatin1String("success")) != QJsonValue(true) || !access.isString() ||
      access.toString().isEmpty() || !refreshed.isString() || refreshed.toString().isEmpty())
    co_return false;
  store_.save(access.toString(), refreshed.toString());
  co_return true;
}

}  // namespace velatto::backend
