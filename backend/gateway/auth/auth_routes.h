#pragma once

#include "gateway/auth/caller.h"
#include "gateway/gateway_context.h"
#include "gateway/http/http_exchange.h"

#include <QCoroTask>

namespace velatto::backend {

// /auth/v1: password and refresh-token grants (rotating refresh tokens), the current user and
// local sign-out, answering in the hosted auth service's shapes and English messages.
class AuthRoutes {
 public:
  explicit AuthRoutes(GatewayContext &context) : context_(context) {}

  QCoro::Task<HttpReply> handle(const HttpRequest &request, const QString &endpoint);

  // A session for a user row returned by the auth functions (shared with `auth-refresh`).
  [[nodiscard]] QJsonObject session(const QJsonObject &user, const QString &sessionId,
                                    const QString &refreshToken) const;
  // Runs the refresh grant; an error reply when the token is unknown or used.
  QCoro::Task<std::expected<QJsonObject, HttpReply>> refresh(const QString &refreshToken);

 private:
  QCoro::Task<HttpReply> passwordGrant(const HttpRequest &request);
  QCoro::Task<HttpReply> currentUser(const HttpRequest &request);
  QCoro::Task<HttpReply> signOut(const HttpRequest &request);
  // The signed-in caller whose session still exists, or the auth service's refusal.
  QCoro::Task<std::expected<std::pair<Caller, QJsonObject>, HttpReply>> sessionCaller(
      const HttpRequest &request);

  GatewayContext &context_;
};

}  // namespace velatto::backend
