/*
 * Tests how auth error messages are turned into the Portuguese text shown to the user, and which
 * refusals count as expected rather than as faults.
 */
#include "app/session/auth_messages.h"

#include <gtest/gtest.h>

using velatto::session::isExpectedLoginRefusal;
using velatto::session::translateAuthMessage;

TEST(AuthMessages, TranslatesKnownMessagesAndPatterns) {
  const struct {
    const char *message;
    const char *fallback;
    const char *shown;
  } cases[] = {
      {"Invalid login credentials", "", "E-mail ou senha incorretos."},
      {"  INVALID LOGIN CREDENTIALS ", "", "E-mail ou senha incorretos."},
      {"Email not confirmed", "", "E-mail ainda não confirmado. Verifique sua caixa de entrada."},
      {"A user with this email address has already been registered", "",
       "Este e-mail já está cadastrado."},
      {"New password should be different from the old password.", "",
       "A nova senha precisa ser diferente da atual."},
      {"over_email_send_rate_limit", "",
       "Limite de envios de e-mail atingido. Tente novamente mais tarde."},
      {"Invalid Refresh Token: Refresh Token Not Found", "",
       "Sessão expirada. Faça login novamente."},
      {"Auth session missing!", "", "Sessão expirada. Faça login novamente."},
      {"Failed to fetch", "", "Falha de conexão. Verifique sua internet e tente de novo."},
      {"For security purposes, you can only request this after 42 seconds.", "",
       "Por segurança, aguarde 42 segundos para solicitar de novo."},
      {"For security purposes, you can only request this after 1 second.", "",
       "Por segurança, aguarde 1 segundo para solicitar de novo."},
      {"You can only request this once every 60 seconds", "",
       "Por segurança, aguarde 60 segundos para solicitar de novo."},
      {"Password should be at least 6 characters.", "",
       "A senha precisa ter no mínimo 6 caracteres."},
      {"", "", "Ocorreu um erro. Tente novamente."},
      {"   ", "Erro ao fazer login", "Erro ao fazer login"},
      {"Acesso suspenso. Entre em contato com o suporte da Velatto.", "Erro ao fazer login",
       "Acesso suspenso. Entre em contato com o suporte da Velatto."},
  };
  // Matching ignores case and surrounding spaces; the numbers in rate-limit messages are carried
  // over with singular or plural forms; an empty message falls back to the fallback or, when that
  // is empty, to a generic text; an unknown message is returned as it is.
  for (const auto &c : cases) {
    EXPECT_EQ(translateAuthMessage(QString::fromUtf8(c.message), QString::fromUtf8(c.fallback)),
              QString::fromUtf8(c.shown))
        << c.message;
  }
}

TEST(AuthMessages, ExpectedRefusalsAreNotFaults) {
  // The unaccented "nao" variant and a short "use o portal" hint are still recognised as refusals.
  for (const char *text :
       {"E-mail ou senha incorretos.",
        "Acesso suspenso. Entre em contato com o suporte da Velatto.",
        "Acesso nao autorizado. Use o portal do cliente.", "Conta bloqueada",
        "Complete a verificação anti-bot", "Acesso não autorizado, use o portal"}) {
    EXPECT_TRUE(isExpectedLoginRefusal(QString::fromUtf8(text))) << text;
  }
  for (const char *text :
       {"Erro ao fazer login", "Falha de conexão. Verifique sua internet e tente de novo.",
        "Acesso não autorizado"}) {
    EXPECT_FALSE(isExpectedLoginRefusal(QString::fromUtf8(text))) << text;
  }
}
