// Edge functions of the staff session: `auth-refresh` (customer-token refresh) and
// `auth-force-change-password` (the forced change of a temporary password).

#include "gateway/auth/auth_routes.h"
#include "gateway/functions/function_registry.h"

namespace velatto::backend {

namespace {

HttpReply refusal(int status, const QString &message) {
  return HttpReply::json(status, QJsonObject{{"success", false}, {"error", message}});
}

// Same rules the password dialog enforces: at least 8 characters with upper case, lower case
// and a digit.
bool strongEnough(const QString &password) {
  bool upper = false;
  bool lower = false;
  bool digit = false;
  for (const QChar c : password) {
    upper = upper || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    lower = lower || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    digit = digit || c.isDigit();
  }
  return password.size() >= 8 && upper && lower && digit;
}

QCoro::Task<HttpReply> refreshTokens(AuthRoutes &auth, const FunctionCall &call) {
  const QString refreshToken = call.body.value("refreshToken").toString();
  if (refreshToken.isEmpty()) co_return refusal(400, QStringLiteral("refreshToken é obrigatório"));
  auto session = co_await auth.refresh(refreshToken);
  if (!session)
    co_return refusal(401, QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
  co_return HttpReply::json(200, QJsonObject{{"success", true},
                                             {"accessToken", session->value("access_token")},
                                             {"refreshToken", session->value("refresh_token")},
                                             {"expiresAt", session->value("expires_at")}});
}

QCoro::Task<HttpReply> forceChangePassword(GatewayContext &context, const FunctionCall &call) {
  if (!call.caller || !call.caller->isUser())
    co_return refusal(401, QStringLiteral("Não autenticado"));
  const QString password = call.body.value("novaSenha").toString();
  const QString confirmation = call.body.value("confirmarSenha").toString();
  if (password != confirmation) co_return refusal(400, QStringLiteral("As senhas não coincidem"));
  if (!strongEnough(password)) {
    co_return refusal(400, QStringLiteral("A senha precisa ter no mínimo 8 caracteres, com letra "
                                          "maiúscula, letra minúscula e número."));
  }
  const QByteArray userId = call.caller->userId().toUtf8();
  QList<PgStatement> sameStatements{
      PgStatement{"select auth.password_matches($1::uuid, $2)", {userId, password.toUtf8()}}};
  const auto same =
      co_await runAsCaller(context.pool, serviceRoleCaller(), std::move(sameStatements));
  if (!same) co_return refusal(500, QStringLiteral("Erro ao alterar senha"));
  if (same->first().text(0, 0) == "t") {
    co_return refusal(400, QStringLiteral("A nova senha precisa ser diferente da atual."));
  }
  QList<PgStatement> changedStatements{
      PgStatement{"select auth.set_password($1::uuid, $2)", {userId, password.toUtf8()}},
      PgStatement{"update public.admin_profiles set deve_trocar_senha = false, updated_at = now() "
                  "where user_id = $1::uuid",
                  {userId}}};
  const auto changed =
      co_await runAsCaller(context.pool, serviceRoleCaller(), std::move(changedStatements));
  if (!changed) co_return refusal(500, QStringLiteral("Erro ao alterar senha"));
  co_return HttpReply::json(
      200, QJsonObject{{"success", true}, {"message", "Senha alterada com sucesso!"}});
}

}  // namespace

void addAuthFunctions(FunctionRegistry &registry, AuthRoutes &auth) {
  registry.add(EdgeFunction{
      QStringLiteral("auth-refresh"), true,
      [&auth](GatewayContext &, const FunctionCall &call) { return refreshTokens(auth, call); }});
  registry.add(EdgeFunction{QStringLiteral("auth-force-change-password"), true,
                            [](GatewayContext &context, const FunctionCall &call) {
                              return forceChangePassword(context, call);
                            }});
}

}  // namespace velatto::backend
