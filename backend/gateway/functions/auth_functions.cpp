// Edge functions of the staff session: `auth-refresh` (customer-token refresh) and
// `auth-force-change-password` (the forced change of a temporary password).

#include "gateway/auth/auth_routes.h"
#include "gateway/auth/password_rules.h"
#include "gateway/functions/function_registry.h"

namespace velatto::backend {

namespace {

// Common error body: success false plus the message.
HttpReply refusal(int status, const QString &message) {
  return HttpReply::json(status, QJsonObject{{"success", false}, {"error", message}});
}

// Same rules the password dialog enforces: at least 8 characters with upper case, lower case
// and a digit.
bool strongEnough(const QString &password) {
  // Only ASCII A–Z and a–z count as letters, while isDigit accepts any Unicode digit. Length is
  // QString's UTF-16 unit count.
  bool upper = false;
  bool lower = false;
  bool digit = false;
  for (const QChar c : password) {
    upper = upper || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    lower = lower || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    digit = digit || c.isDigit();
  }
  // For example, "Abcdefg1" passes with exactly 8 characters, while "abcdefg1" fails for lack of
  // an upper-case letter.
  return password.size() >= 8 && upper && lower && digit;
}

// A missing or non-string refreshToken reads as empty and gets a 400; any failed refresh gets a
// 401. Success copies access_token, refresh_token and expires_at from the session.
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

// The forced change of a temporary password: only a live session of an active member whose
// profile says the password must change; the other sessions of that member end with it.
QCoro::Task<HttpReply> forceChangePassword(GatewayContext &context, const FunctionCall &call) {
  // Callers that are not users, or that have no session id, are refused before the body is read.
  if (!call.caller || !call.caller->isUser() || call.caller->sessionId().isEmpty())
    co_return refusal(401, QStringLiteral("Não autenticado"));
  const QString password = call.body.value("novaSenha").toString();
  const QString confirmation = call.body.value("confirmarSenha").toString();
  // Checks run in order: the confirmation match, then passwordProblem, then strength. So a
  // mismatch is reported first.
  if (password != confirmation) co_return refusal(400, QStringLiteral("As senhas não coincidem"));
  if (const auto problem = passwordProblem(password)) {
    co_return refusal(400, *problem == PasswordProblem::TooLong
                               ? QStringLiteral("A senha pode ter no máximo 72 bytes (letras "
                                                "acentuadas contam como dois).")
                               : QStringLiteral("A senha não pode conter o caractere nulo."));
  }
  if (!strongEnough(password)) {
    co_return refusal(400, QStringLiteral("A senha precisa ter no mínimo 8 caracteres, com letra "
                                          "maiúscula, letra minúscula e número."));
  }
  // The database function receives the session id, the user id and the new password, and answers
  // with a status text.
  QList<PgStatement> changeStatements{PgStatement{
      "select auth.force_password_change($1::uuid, $2::uuid, $3)",
      {call.caller->sessionId().toUtf8(), call.caller->userId().toUtf8(), password.toUtf8()}}};
  const auto changed =
      co_await runAsCaller(context.pool, serviceRoleCaller(), std::move(changeStatements));
  if (!changed) co_return refusal(500, QStringLiteral("Erro ao alterar senha"));
  // Any text other than the three checked values, empty included, is treated as success.
  const QByteArray outcome = changed->first().text(0, 0);
  if (outcome == "no_session") co_return refusal(401, QStringLiteral("Não autenticado"));
  if (outcome == "not_required") {
    co_return refusal(403, QStringLiteral("A troca de senha não é exigida para esta conta."));
  }
  if (outcome == "same_password") {
    co_return refusal(400, QStringLiteral("A nova senha precisa ser diferente da atual."));
  }
  co_return HttpReply::json(
      200, QJsonObject{{"success", true}, {"message", "Senha alterada com sucesso!"}});
}

}  // namespace

// The refresh lambda captures auth by reference, so the AuthRoutes must outlive every call through
// the registry.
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
