/*
 * Checks customer capture and its backend functions against a running local backend holding demo
 * data, signed in as the demo operator. SetUp builds a screen and a capture like the scripted
 * fixture's, but with no clipboard, and draws a random tag. Every address `email()` builds
 * contains that tag, so TearDown can delete the created rows from both `usuarios` and
 * `auth.users`. The tests cover search RPCs and tenant isolation, creation outcomes including
 * duplicate CPFs and undeliverable mail, and the edge functions' refusals and domain checks.
 */
#include "app/sales/customer/customer_capture.h"
#include "app/sales/customer/customer_record.h"
#include "app/sales/customer/postal_code.h"
#include "demo_park.h"
#include "fake_notifier.h"
#include "live_backend_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUuid>

using namespace velatto;
using namespace velatto::sales;
using namespace velatto::testing;
using namespace velatto::testing::demo;
using platform::ToastKind;

namespace {

// A second tenant: the foreign-document RPC answers false for it, and reading its customer list as
// this operator is refused.
const QString kSuspended = QStringLiteral("22222222-2222-4222-8222-222222222222");

// A CPF no demo row has: random digits with their check digits.
QString freshCpf() {
  QString digits;
  for (int i = 0; i < 9; ++i) digits += QChar(u'0' + QRandomGenerator::global()->bounded(10));
  // Check digit n uses weights n+1 down to 2. For 529982247 the sum is 295, 295 % 11 = 9, and the
  // digit is 2. Over 5299822472 with weights 11 to 2 the sum is 347, 347 % 11 = 6, and the digit
  // is 5, giving 52998224725.
  for (int n : {9, 10}) {
    int sum = 0;
    for (int i = 0; i < n; ++i) sum += digits.at(i).digitValue() * (n + 1 - i);
    // A remainder of 0 or 1 gives 11 or 10, and both become 0.
    const int check = 11 - sum % 11;
    digits += QChar(u'0' + (check >= 10 ? 0 : check));
  }
  return digits;
}

// The customer capture of a sales screen against the local backend, signed in as the operator.
class CustomerLive : public LiveBackendFixture {
 protected:
  void SetUp() override {
    connectToBackend(QStringLiteral("VelattoTest/clientes"));
    // Without a harness nothing else is set up, and TearDown skips the cleanup.
    if (!harness) return;
    const auto session = QCoro::waitFor(access().staffAuth().signInWithPassword(
        QStringLiteral("operador@parquedemo.com.br"), QStringLiteral("Demo@2026")));
    ASSERT_TRUE(session.has_value());
    screen = std::make_unique<SaleScreen>(SaleScreen::Services{harness->clock, notifier, storage});
    screen->setIdentity(kTenant, session->userId());
    screen->open();
    capture = std::make_unique<CustomerCapture>(CustomerCapture::Services{
        SalesBackend::from(access()), harness->clock, notifier, nullptr, *screen});
    capture->setIdentity(kTenant, session->userId());
    capture->setOperator(QStringLiteral("Olívia Operadora"), QString());
    // Ten hex characters of a UUID; they keep this run's e-mails apart from other runs.
    tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
  }

  void TearDown() override {
    if (!harness) return;
    // The `%%` after the tag is left as is by `arg` and acts as a LIKE wildcard, matching every
    // address `email()` produced in this test.
    sql(QStringLiteral("delete from usuarios where email like 'live-%1%%'; "
                       "delete from auth.users where email like 'live-%1%%'")
            .arg(tag));
  }

  QJsonArray rpc(const QString &function, const QJsonObject &params) {
    const auto answer = QCoro::waitFor(access().sharedClient().rpc(function, params));
    EXPECT_TRUE(answer.has_value()) << function.toStdString();
    return answer ? answer->toArray() : QJsonArray();
  }

  static QStringList names(const QJsonArray &rows) {
    QStringList out;
    for (const auto &row : rows) out << row.toObject().value("nome").toString();
    return out;
  }

  // Fills the new-customer dialog and presses "Criar Cliente".
  bool create(const QString &email, const QString &cpf) {
    auto &dialog = capture->newCustomer();
    dialog.open();
    dialog.type("nome", "Live");
    dialog.type("sobrenome", "Teste");
    dialog.typeEmail(email);
    dialog.typeEmailConfirmation(email);  // asked for by uncommon domains
    dialog.type("cpf", cpf);
    dialog.type("whatsapp", "11987654321");
    dialog.type("dataNascimento", "10/03/1985");
    dialog.type("cep", "01001000");
    // Waits up to 10 s for the live postal lookup to fill the street before typing the number.
    QDeadlineTimer deadline(10000);
    while (dialog.form().rua.isEmpty() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    dialog.type("numero", "10");
    return QCoro::waitFor(dialog.create());
  }

  QString email(const QString &domain = QStringLiteral("gmail.com")) const {
    // Yields live-tag-serial@domain. `serial` is mutable so this const method can count; the first
    // address gets 1.
    return QStringLiteral("live-%1-%2@%3").arg(tag).arg(++serial).arg(domain);
  }

  FakeNotifier notifier;
  platform::MemoryStorage storage;
  std::unique_ptr<SaleScreen> screen;
  std::unique_ptr<CustomerCapture> capture;
  QString tag;
  mutable int serial = 0;
};

}  // namespace

TEST_F(CustomerLive, SearchFunctionsMatchLikeTheCounterAndStayWithinTheTenant) {
  QStringList joaos = names(rpc("buscar_clientes_tenant",
                                {{"p_tenant_id", kTenant}, {"p_termo", "joão"}, {"p_limite", 20}}));
  joaos.sort();
  EXPECT_EQ(joaos, (QStringList{"Joao", "João", "João"}));  // accents ignored both ways
  EXPECT_EQ(names(rpc("buscar_clientes_tenant",
                      {{"p_tenant_id", kTenant}, {"p_termo", "123.456"}, {"p_limite", 20}})),
            QStringList{"João"});
  // The partner is a person of the tenant, not a customer.
  EXPECT_TRUE(rpc("buscar_clientes_tenant",
                  {{"p_tenant_id", kTenant}, {"p_termo", "parceira"}, {"p_limite", 20}})
                  .isEmpty());

  // Pages of the full list follow one order.
  const auto all = rpc("get_all_clientes", {{"p_tenant_id", kTenant}});
  ASSERT_GE(all.size(), 7);
  backend::RpcCall second(QStringLiteral("get_all_clientes"),
                          QJsonObject{{"p_tenant_id", kTenant}});
  // Asks for rows 2 through 3. Equality with `all[2]` and `all[3]` shows that paged reads keep the
  // full list's order.
  second.range(2, 3);
  const auto page = QCoro::waitFor(access().sharedClient().rpc(std::move(second)));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->toArray(), (QJsonArray{all[2], all[3]}));

  const auto accepts = [&](const QString &tenant) {
    return QCoro::waitFor(access().sharedClient().rpc(
        QStringLiteral("tenant_aceita_documento_estrangeiro"), {{"p_tenant_id", tenant}}));
  };
  EXPECT_EQ(accepts(kTenant).value_or(QJsonValue()), QJsonValue(true));
  EXPECT_EQ(accepts(kSuspended).value_or(QJsonValue()), QJsonValue(false));
  // Another tenant's customers are not the operator's to read.
  const auto other = QCoro::waitFor(access().sharedClient().rpc(QStringLiteral("get_all_clientes"),
                                                                {{"p_tenant_id", kSuspended}}));
  ASSERT_FALSE(other.has_value());
  // 42501 is PostgreSQL's insufficient-privilege code.
  EXPECT_EQ(other.error().code, "42501");
}

TEST_F(CustomerLive, TheCounterSearchFindsTheDemoCustomersByCpfPrefix) {
  capture->setSearchText(QStringLiteral("123.456.789"));
  harness->clock.advance(std::chrono::milliseconds(350));
  QDeadlineTimer deadline(10000);
  while (capture->search().searching() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(capture->search().results().size(), 1);
  // Selects a demo customer by its seeded id. That record already has every link field.
  ASSERT_TRUE(capture->selectFromSearch(QStringLiteral("e0000000-0000-4000-8000-000000000101")));
  EXPECT_TRUE(missingLinkData(*screen->draft().cliente).isEmpty());
}

TEST_F(CustomerLive, CreationOutcomes) {
  // A new customer: their row, their login, and the welcome e-mail recorded without credentials.
  const QString first = email();
  const QString cpf = freshCpf();
  ASSERT_TRUE(create(first, cpf));
  EXPECT_EQ(notifier.texts(ToastKind::Success).first(),
            "Cliente criado com sucesso! Email enviado com as credenciais.");
  EXPECT_EQ(screen->draft().cliente->value("email").toString(), first);
  // Concatenates role, CPF, whether a login was linked, and the creation channel into one string
  // so a single comparison checks them all.
  EXPECT_EQ(sql(QStringLiteral("select role || '|' || cpf || '|' || (user_id is not null) || '|' "
                               "|| criado_via from usuarios where email = '%1'")
                    .arg(first)),
            QStringLiteral("cliente|%1|true|vendas").arg(cpf));
  EXPECT_EQ(sql(QStringLiteral("select com_credenciais || '|' || entregue from "
                               "devtools.emails_enviados where para = '%1'")
                    .arg(first)),
            "true|true");

  // The same CPF again: the existing customer is named.
  notifier.toasts.clear();
  // A fresh e-mail with the CPF just used: the refusal names the customer created first.
  EXPECT_FALSE(create(email(), cpf));
  EXPECT_EQ(notifier.texts(ToastKind::Error),
            QStringList{QStringLiteral("Cliente já cadastrado: Live Teste (%1)").arg(first)});

  // A partner's CPF: the person who holds it.
  notifier.toasts.clear();
  EXPECT_FALSE(create(email(), QStringLiteral("714.602.380-01")));
  EXPECT_EQ(notifier.texts(ToastKind::Error),
            QStringList{"Já existe Paula (Afiliado) com esse CPF nesta empresa. Digite o CPF "
                        "novamente pra selecionar."});

  // A domain that receives no mail: the temporary password comes back, and it signs in.
  notifier.toasts.clear();
  // This domain is judged unable to receive mail (see the domain check below), so creation takes
  // the temporary-password path.
  const QString unreachable = email(QStringLiteral("exemplo.com"));
  ASSERT_TRUE(create(unreachable, freshCpf()));
  const auto passwords = capture->temporaryPasswords();
  ASSERT_EQ(passwords.size(), 1);
  EXPECT_EQ(notifier.texts(ToastKind::Warning).first(),
            "Cliente criado, mas falha ao enviar email. Senha temporária: " + passwords.first());
  EXPECT_EQ(sql(QStringLiteral("select entregue from devtools.emails_enviados where para = '%1'")
                    .arg(unreachable)),
            "f");
  // A second harness on the same configuration and transport signs in as the new customer with the
  // returned password.
  auto other = BackendHarness(harness->access->config(), &transport);
  const auto login =
      QCoro::waitFor(other.access->staffAuth().signInWithPassword(unreachable, passwords.first()));
  EXPECT_TRUE(login.has_value());
}

TEST_F(CustomerLive, EdgeFunctionsRefuseTheAnonymousKeyAndJudgeDomains) {
  backend::HttpRequest request;
  request.method = "POST";
  request.url = QUrl(server.url + "/functions/v1/create-cliente-operador");
  request.setHeader("Content-Type", "application/json");
  request.setHeader("apikey", server.anonKey.toUtf8());
  request.setHeader("Authorization", "Bearer " + server.anonKey.toUtf8());
  request.body = backend::compactJson(QJsonObject{
      {"tenant_id", kTenant}, {"nome", "Anon"}, {"email", email()}, {"cpf", freshCpf()}});
  const auto refused = QCoro::waitFor(transport.send(request));
  // The edge function refuses the anonymous key as bearer with 401.
  EXPECT_EQ(refused.status, 401);

  const auto judge = [&](const QString &domain) {
    const auto answer = QCoro::waitFor(access().sharedClient().invoke(
        QStringLiteral("validar-email-dominio"), QJsonObject{{"dominio", domain}}));
    EXPECT_TRUE(answer.has_value());
    return answer ? answer->toObject().value("aceita_email") : QJsonValue();
  };
  EXPECT_EQ(judge("gmail.com"), QJsonValue(true));
  EXPECT_EQ(judge("exemplo.com"), QJsonValue(false));

  const auto address =
      QCoro::waitFor(lookUpPostalCode(transport, server.url, QStringLiteral("01001000")));
  ASSERT_TRUE(address.has_value());
  EXPECT_EQ(address->localidade, "São Paulo");
  // An unknown CEP yields no address rather than an error value.
  EXPECT_FALSE(QCoro::waitFor(lookUpPostalCode(transport, server.url, QStringLiteral("99999999")))
                   .has_value());
}
