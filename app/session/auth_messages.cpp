/*
 * Maps raw authentication-service error text to Portuguese messages for staff, and sorts refusal
 * texts from other failures. translateAuthMessage tries four steps in order: an exact
 * case-insensitive table lookup, the two wait-time patterns, the password-length pattern, and
 * finally the trimmed text returned unchanged. isExpectedLoginRefusal then scans translated or raw
 * text for markers of an ordinary refusal. The table and the patterns are function-local statics,
 * built once on first use and shared by every call.
 */
#include "app/session/auth_messages.h"

#include <QHash>
#include <QRegularExpression>

namespace velatto::session {

namespace {

// Keys are all lower case because lookups lower-case the message first. A key must equal the whole
// trimmed message, so a longer message that contains a key does not match. Several keys share one
// translation, such as the two duplicate-registration texts.
const QHash<QString, QString> &knownMessages() {
  static const QHash<QString, QString> table = {
      {QStringLiteral("invalid login credentials"), QStringLiteral("E-mail ou senha incorretos.")},
      {QStringLiteral("email not confirmed"),
       QStringLiteral("E-mail ainda não confirmado. Verifique sua caixa de entrada.")},
      {QStringLiteral("user already registered"),
       QStringLiteral("Este e-mail já está cadastrado.")},
      {QStringLiteral("a user with this email address has already been registered"),
       QStringLiteral("Este e-mail já está cadastrado.")},
      {QStringLiteral("new password should be different from the old password."),
       QStringLiteral("A nova senha precisa ser diferente da atual.")},
      {QStringLiteral("same password"),
       QStringLiteral("A nova senha precisa ser diferente da atual.")},
      {QStringLiteral("email rate limit exceeded"),
       QStringLiteral("Limite de envios de e-mail atingido. Tente novamente mais tarde.")},
      {QStringLiteral("over_email_send_rate_limit"),
       QStringLiteral("Limite de envios de e-mail atingido. Tente novamente mais tarde.")},
      {QStringLiteral("token has expired or is invalid"),
       QStringLiteral("Link expirado ou inválido. Solicite um novo.")},
      {QStringLiteral("email link is invalid or has expired"),
       QStringLiteral("Link expirado ou inválido. Solicite um novo.")},
      {QStringLiteral("unable to validate email address: invalid format"),
       QStringLiteral("E-mail em formato inválido.")},
      {QStringLiteral("auth session missing!"),
       QStringLiteral("Sessão expirada. Faça login novamente.")},
      {QStringLiteral("invalid refresh token: refresh token not found"),
       QStringLiteral("Sessão expirada. Faça login novamente.")},
      {QStringLiteral("signups not allowed for this instance"),
       QStringLiteral("Cadastro desabilitado nesta instância.")},
      {QStringLiteral("user not found"), QStringLiteral("Usuário não encontrado.")},
      {QStringLiteral("failed to fetch"),
       QStringLiteral("Falha de conexão. Verifique sua internet e tente de novo.")},
  };
  return table;
}

// Builds the wait notice from the captured digits, e.g. "30" gives "Por segurança, aguarde 30
// segundos para solicitar de novo.". Only the exact string "1" takes the singular, so "01" still
// reads "01 segundos".
QString waitText(const QString &seconds) {
  const QString duration = seconds == QLatin1String("1") ? QStringLiteral("1 segundo")
                                                         : seconds + QStringLiteral(" segundos");
  return QStringLiteral("Por segurança, aguarde ") + duration +
         QStringLiteral(" para solicitar de novo.");
}

}  // namespace

QString translateAuthMessage(const QString &message, const QString &fallback) {
  const QString trimmed = message.trimmed();
  // Blank or whitespace-only input skips every lookup, and an empty fallback falls back again to
  // the generic retry text.
  if (trimmed.isEmpty()) {
    return fallback.isEmpty() ? QStringLiteral("Ocorreu um erro. Tente novamente.") : fallback;
  }
  if (const auto it = knownMessages().constFind(trimmed.toLower());
      it != knownMessages().constEnd()) {
    return *it;
  }

  // The patterns are unanchored, so they match anywhere in the message: a longer sentence ending
  // in "after 45 seconds" still yields the 45-second notice. They are tried only after the table
  // misses, wait patterns before the password-length one.
  static const QRegularExpression afterSeconds(
      QStringLiteral(R"(for security purposes, you can only request this after (\d+) seconds?)"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression everySeconds(
      QStringLiteral(R"(you can only request this (?:once )?every (\d+) seconds?)"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression passwordLength(
      QStringLiteral(R"(password should be at least (\d+) characters?)"),
      QRegularExpression::CaseInsensitiveOption);
  for (const auto *pattern : {&afterSeconds, &everySeconds}) {
    if (const auto match = pattern->match(trimmed); match.hasMatch())
      return waitText(match.captured(1));
  }
  if (const auto match = passwordLength.match(trimmed); match.hasMatch()) {
    return QStringLiteral("A senha precisa ter no mínimo ") + match.captured(1) +
           QStringLiteral(" caracteres.");
  }
  // A message of our own (or one not in the table) is already meant for people: keep it, so
  // refusals such as the suspended-park notice reach the login page intact.
  return trimmed;
}

// Lower-cases the text and returns true when it contains any marker as a substring, e.g. "Senha
// incorreta" matches "senha". Otherwise it needs both "acesso não autorizado" and "portal"
// together. The markers cover translated Portuguese text and untranslated English, such as
// "invalid".
bool isExpectedLoginRefusal(const QString &text) {
  const QString lower = text.toLower();
  static const QStringList markers = {QStringLiteral("credenciais"),
                                      QStringLiteral("senha"),
                                      QStringLiteral("incorretos"),
                                      QStringLiteral("invalid"),
                                      QStringLiteral("bloqueada"),
                                      QStringLiteral("bloqueado"),
                                      QStringLiteral("suspenso"),
                                      QStringLiteral("tente novamente"),
                                      QStringLiteral("captcha"),
                                      QStringLiteral("verificação anti-bot"),
                                      QStringLiteral("use o portal do cliente")};
  for (const auto &marker : markers) {
    if (lower.contains(marker)) return true;
  }
  return lower.contains(QStringLiteral("acesso não autorizado")) &&
         lower.contains(QStringLiteral("portal"));
}

}  // namespace velatto::session
