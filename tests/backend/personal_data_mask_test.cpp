/*
 * Checks personal_data::mask and the error reporter that applies it. The first test pairs raw text
 * with its expected masked form: digits and letters of documents, e-mails and phones become '*'
 * while punctuation and length stay. Ids, timestamps, amounts, order numbers and version tags come
 * out unchanged. The second test sends one message with a breadcrumb, extras and contexts through
 * a BackendHarness reporter and inspects the single envelope it sends.
 */
#include "app/backend/personal_data_mask.h"
#include "backend_harness.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::testing;

TEST(PersonalDataMask, MasksDocumentsEmailsAndPhonesKeepingTheirShape) {
  struct Case {
    const char *text;
    const char *masked;
  };
  const Case cases[] = {
      {"CPF 123.456.789-09 inválido", "CPF ***.***.***-** inválido"},
      {"cliente 12345678909.", "cliente ***********."},
      {"CNPJ 12.345.678/0001-90", "CNPJ **.***.***/****-**"},
      {"rg 12.345.678-X", "rg **.***.***-*"},
      {"joao.silva+1@example.com.br respondeu", "****.*****+*@*******.***.** respondeu"},
      {"tel (11) 98765-4321 ou 11 3456-7890", "tel (**) *****-**** ou ** ****-****"},
      {"+55 11 98765-4321", "+** ** *****-****"},
      {"+5511987654321", "+*************"},
      {R"({"cpf":"ABC-99","nome":"Ana","passaporte":"X1234567"})",
       R"({"cpf":"***-**","nome":"Ana","passaporte":"********"})"},
      {"/rest/v1/clientes?cpf=eq.12345678909&select=id",
       "/rest/v1/clientes?cpf=**.***********&select=id"},
      // What is not personal stays: ids, dates, money, versions, order numbers, status codes.
      {"pedido 550e8400-e29b-41d4-a716-446655440000 em 2026-12-14T10:30:00",
       "pedido 550e8400-e29b-41d4-a716-446655440000 em 2026-12-14T10:30:00"},
      {"VND-20261214-0001 R$ 1.234,56 HTTP 409 velatto-desktop@0.1.0",
       "VND-20261214-0001 R$ 1.234,56 HTTP 409 velatto-desktop@0.1.0"},
  };
  for (const auto &c : cases) {
    // Both sides go through fromUtf8 because several cases hold accented text.
    EXPECT_EQ(personal_data::mask(QString::fromUtf8(c.text)), QString::fromUtf8(c.masked))
        << c.text;
  }
}

TEST(PersonalDataMask, ReportsAndBreadcrumbsLeaveMaskedButTheOperatorStays) {
  BackendHarness h;
  auto &reporter = h.access->errorReporter();
  reporter.setUser({{"id", "user-1"}, {"email", "operador@parquedemo.com.br"}});
  reporter.addBreadcrumb({.category = "clientes.search",
                          .message = "Busca por 123.456.789-09",
                          .data = QJsonObject{{"email", "ana@x.com"}, {"quantidade", 2}}});
  ReportScope scope;
  scope.extras.insert("body", R"({"message":"duplicate","details":"telefone (21) 99876-5432"})");
  scope.contexts = {{"cliente", QJsonObject{{"whatsapp", "21998765432"}, {"nome", "Ana"}}}};
  reporter.captureMessage("[clientes] e-mail ana@x.com já existe", ReportLevel::Error, scope);

  ASSERT_EQ(h.transport.requests().size(), 1u);
  const auto envelope = QString::fromUtf8(h.transport.requests()[0].body);
  // Searching the raw envelope text catches a leak in any part: message, breadcrumb, extras or
  // contexts.
  for (const char *leak : {"ana@x.com", "123.456.789-09", "99876-5432", "21998765432"})
    EXPECT_FALSE(envelope.contains(QLatin1String(leak))) << leak;
  const auto event =
      QJsonDocument::fromJson(h.transport.requests()[0].body.split('\n')[2]).object();
  EXPECT_EQ(event["message"].toObject()["formatted"].toString(),
            "[clientes] e-mail ***@*.*** já existe");
  const auto crumb = event["breadcrumbs"].toObject()["values"].toArray()[0].toObject();
  EXPECT_EQ(crumb["message"].toString(), "Busca por ***.***.***-**");
  // Non-string breadcrumb data such as the count 2 survives masking.
  EXPECT_EQ(crumb["data"].toObject()["quantidade"].toInt(), 2);
  // The name stays in the context while the WhatsApp number next to it must not appear anywhere.
  EXPECT_EQ(event["contexts"].toObject()["cliente"].toObject()["nome"].toString(), "Ana");
  // The operator set through setUser keeps an unmasked e-mail, unlike the customer e-mails
  // elsewhere in the event.
  EXPECT_EQ(event["user"].toObject()["email"].toString(), "operador@parquedemo.com.br");
}
