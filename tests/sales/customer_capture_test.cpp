/*
 * Tests how a sales screen captures a customer: debounced search, the full-list fallback,
 * postal-code address fill, completing missing link data, creating a new customer, the duplicate
 * finder and foreign documents. All of it runs over a scripted HTTP transport and a manual clock.
 * The fixture builds a BackendHarness, then a SaleScreen, then a CustomerCapture bound to that
 * screen, and registers the customer commands so tests can also drive the capture by name through
 * `call`. Requests to the postal host are answered from a fixed table. Every other request goes to
 * the per-test `answer` callback. Debounces move only when a test advances the clock, and deferred
 * replies arrive only while `settle` or `pause` pumps the Qt event loop.
 */
#include "app/sales/customer/customer_capture.h"
#include "app/sales/customer/customer_commands.h"
#include "app/sales/customer/customer_record.h"
#include "backend_harness.h"
#include "fake_notifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>

using namespace velatto::sales;
using velatto::backend::HttpReply;
using velatto::backend::HttpRequest;
using velatto::platform::ToastKind;
using velatto::testing::jsonReply;
using namespace std::chrono_literals;

namespace {

// Tenant id given to both the screen and the capture. In the foreign-document test the tenant RPC
// answers a JSON string for this id and a boolean true for any other.
const QString kTenant = QStringLiteral("11111111-1111-4111-8111-111111111111");
// Base URL for postal-code lookups. The transport handler recognises its host and answers from
// `postal()` without consulting `answer`.
const QString kPostal = QStringLiteral("http://cep.test");

// Records every text it is handed and returns `works`, so a test can check what was copied and how
// often.
class FakeClipboard final : public velatto::platform::Clipboard {
 public:
  bool setText(const QString &text) override {
    texts << text;
    return works;
  }
  bool works = true;
  QStringList texts;
};

// Builds a flat customer row the way the search and list RPCs return it. The e-mail defaults to an
// empty string, not to a missing key.
QJsonObject row(const QString &id, const QString &nome, const QString &cpf,
                const QString &email = {}) {
  return QJsonObject{{"id", id}, {"nome", nome}, {"cpf", cpf}, {"email", email}};
}

// Serialises the value compactly. Anything that is not an array goes through toObject, so a scalar
// such as false becomes an empty object `{}`.
HttpReply json(int status, const QJsonValue &value) {
  const QByteArray body = value.isArray()
                              ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                              : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
  return jsonReply(status, body);
}

// Anything that does not parse as a JSON object yields an empty object, so later `value(...)`
// lookups read as empty strings.
QJsonObject bodyOf(const HttpRequest &request) {
  return QJsonDocument::fromJson(request.body).object();
}

// The customer capture of a sales screen over a scripted backend. `answer` decides each reply;
// by default every call fails, so a test scripts only what it uses.
class CustomerCaptureTest : public ::testing::Test {
 protected:
  // Order matters here: the capture takes a reference to `*screen_`, so the screen is built first.
  // Permissions and identity are set before `open()`. Commands are registered last, once the
  // capture they bind to exists.
  CustomerCaptureTest() : harness_(config()) {
    harness_.transport.setHandler([this](const HttpRequest &request) {
      const QString path = request.url.path();
      // Skips the first four characters of the path and takes the next eight as the CEP. A CEP
      // still containing a hyphen would therefore never match the table, so the capture must send
      // digits only.
      if (request.url.host() == u"cep.test") return postal(path.mid(4, 8));
      // Without a scripted `answer`, every backend call fails with 500.
      return answer ? answer(request) : jsonReply(500, R"({"message":"falhou"})");
    });
    screen_ = std::make_unique<SaleScreen>(SaleScreen::Services{clock(), notifier_, storage_});
    capture_ = std::make_unique<CustomerCapture>(CustomerCapture::Services{
        SalesBackend::from(*harness_.access), clock(), notifier_, &clipboard_, *screen_});
    screen_->setPermissions(velatto::session::PermissionState::administrator());
    screen_->setIdentity(kTenant, "u1");
    screen_->open();
    capture_->setIdentity(kTenant, "u1");
    capture_->setOperator("Olívia Operadora", "operador@parquedemo.com.br");
    registerCustomerCommands(registry_, *capture_);
  }

  static velatto::platform::RuntimeConfig config() {
    auto c = velatto::testing::BackendHarness::defaultConfig();
    c.postalCodeUrl = kPostal;
    return c;
  }

  velatto::platform::ManualClock &clock() { return harness_.clock; }
  CustomerCapture &capture() { return *capture_; }
  NewCustomerDialog &dialog() { return capture_->newCustomer(); }

  // Counts every lookup, including unknown and late ones, in `postalReads`. Only two CEPs are
  // known; any other gets `{"erro": true}`. The first answer's state is lowercase, which lets the
  // postal test check that the capture upper-cases it.
  HttpReply postal(const QString &cep) {
    ++postalReads;
    if (cep == u"01001000")
      return json(200, QJsonObject{{"logradouro", "Praça da Sé"},
                                   {"bairro", "Sé"},
                                   {"localidade", "São Paulo"},
                                   {"uf", "sp"}});
    if (cep == u"20040002")
      return json(200, QJsonObject{{"logradouro", "Rua da Assembleia"},
                                   {"bairro", "Centro"},
                                   {"localidade", "Rio de Janeiro"},
                                   {"uf", "RJ"}});
    return json(200, QJsonObject{{"erro", true}});
  }

  // Runs the event loop until `done` holds (deferred replies), at most `limitMs`.
  static void settle(const std::function<bool()> &done, int limitMs = 2000) {
    QElapsedTimer timer;
    timer.start();
    // Checks `done` before each pump and gives each `processEvents` call at most 5 ms. Hitting the
    // limit just returns, so the assertions that follow decide whether the test fails.
    while (!done() && timer.elapsed() < limitMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Lets every deferred reply in flight arrive.
  static void pause() {
    // The predicate never holds, so this always pumps for the full 200 ms, longer than the 60 and
    // 80 ms delays the tests script.
    settle([] { return false; }, 200);
  }

  // Blocks on the command's coroutine. A refusal is falsy and carries `error().code`.
  velatto::platform::CommandResult call(const QString &name, const QJsonObject &args = {}) {
    return QCoro::waitFor(registry_.invoke(name, args));
  }

  // Reads `nome` from each result's `user_metadata`, although `row()` answers with flat rows, so
  // the capture must reshape rows into that form.
  QStringList resultNames() const {
    QStringList names;
    for (const auto &customer : capture_->search().results())
      names << customer.value("user_metadata").toObject().value("nome").toString();
    return names;
  }

  // Fills the new-customer form with a valid Brazilian adult.
  void fillValidForm() {
    dialog().type("nome", "Ana");
    dialog().type("sobrenome", "Souza");
    dialog().typeEmail("ana.souza@gmail.com");
    // These digits pass the CPF check-digit rule, and the CEP below is one `postal()` knows, so
    // the address fills itself.
    dialog().type("cpf", "529.982.247-25");
    dialog().type("whatsapp", "11987654321");
    dialog().type("dataNascimento", "10/03/1985");
    dialog().type("cep", "01001000");
    dialog().type("numero", "10");
  }

  // Per-test reply script. Tests capture locals by reference in it and reassign it between phases.
  std::function<HttpReply(const HttpRequest &)> answer;
  int postalReads = 0;
  // Declared before the screen and the capture, so it is destroyed after them. `capture_` is
  // declared last and is destroyed before the screen it refers to.
  velatto::testing::BackendHarness harness_;
  FakeNotifier notifier_;
  FakeClipboard clipboard_;
  velatto::platform::MemoryStorage storage_;
  velatto::platform::CommandRegistry registry_;
  std::unique_ptr<SaleScreen> screen_;
  std::unique_ptr<CustomerCapture> capture_;
};

}  // namespace

TEST_F(CustomerCaptureTest, SearchRunsAfterTheLastKeystrokeAndDropsLateAnswers) {
  QStringList terms;  // as sent
  answer = [&](const HttpRequest &request) {
    const QString term = bodyOf(request).value("p_termo").toString();
    return json(200, QJsonArray{row("c-" + term, term, "")});
  };
  // With `deferred` set, replies arrive through the event loop after `delayFor` milliseconds, not
  // inside the send.
  harness_.transport.deferred = true;
  // The first search answers long after the second.
  harness_.transport.delayFor = [&terms](const HttpRequest &request) {
    terms << bodyOf(request).value("p_termo").toString();
    // "Ana" waits 80 ms and everything else 1 ms, so Bruno's answer lands first and Ana's stale
    // one must be ignored.
    return terms.last() == u"Ana" ? 80 : 1;
  };

  capture().setSearchText("An");
  clock().advance(1s);
  EXPECT_TRUE(terms.isEmpty());  // fewer than 3 characters: nothing searched
  EXPECT_FALSE(capture().search().searching());

  capture().setSearchText("Ana");
  // 349 ms plus 349 ms is 698 ms in total, yet nothing is sent, because the second keystroke
  // restarts the 350 ms wait. One more millisecond then fires it.
  clock().advance(349ms);
  capture().setSearchText(" Ana ");  // a keystroke restarts the wait
  clock().advance(349ms);
  EXPECT_TRUE(terms.isEmpty());
  EXPECT_TRUE(capture().search().searching());
  clock().advance(1ms);
  ASSERT_EQ(terms, QStringList{"Ana"});  // trimmed

  capture().setSearchText("Bruno");
  clock().advance(350ms);
  // Waits for Bruno's answer to end the search.
  settle([&] { return !capture().search().searching(); });
  pause();  // the late answer for "Ana" arrives
  EXPECT_EQ(resultNames(), QStringList{"Bruno"});
  // The screen keeps the search text in its data.
  EXPECT_EQ(screen_->data().buscaCliente, "Bruno");

  // Choosing by an id the core gave: the sale's customer, search emptied.
  ASSERT_TRUE(call("sale.selectCustomer", {{"id", "c-Bruno"}}));
  EXPECT_EQ(screen_->draft().cliente->value("id").toString(), "c-Bruno");
  EXPECT_TRUE(capture().search().results().isEmpty());
  EXPECT_EQ(screen_->data().buscaCliente, "");
  // Exactly one success toast, naming the chosen customer.
  EXPECT_EQ(notifier_.texts(ToastKind::Success), QStringList{"Cliente: Bruno"});
}

TEST_F(CustomerCaptureTest, ThePageNamesCustomersOnlyByTheCoresIds) {
  // An id that no search returned is refused as not found.
  const auto refused = call("sale.selectCustomer", {{"id", "forjado"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "nao_encontrado");
  // Passing a whole customer object instead of an id is refused as an invalid argument, and the
  // draft stays without a customer.
  const auto record =
      call("sale.selectCustomer", {{"cliente", QJsonObject{{"id", "c1"}, {"email", "x@y.com"}}}});
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().code, "argumento_invalido");
  EXPECT_FALSE(screen_->draft().cliente.has_value());
}

// The search RPC fails (only `get_all_clientes` is scripted), so the capture pages through the
// full list and filters it locally.
TEST_F(CustomerCaptureTest, AFailedSearchFallsBackToTheFullListOnceCached) {
  QJsonArray everyone;
  for (int i = 0; i < 1000; ++i)
    everyone.append(row(QString("p%1").arg(i), QString("Pessoa %1").arg(i), ""));
  everyone.append(row("c1", "JOAO PEREIRA", "98765432100"));
  everyone.append(row("c2", "João da Silva", "12345678909", "joao@x.com"));
  QStringList pages;
  answer = [&](const HttpRequest &request) {
    const QString path = request.url.path();
    if (!path.endsWith("/get_all_clientes")) return jsonReply(500, R"({"message":"x"})");
    const QUrlQuery query(request.url);
    const int offset = query.queryItemValue("offset").toInt();
    pages << query.queryItemValue("offset") + "+" + query.queryItemValue("limit");
    QJsonArray page;
    // Serves up to 1000 rows from `offset`. With 1002 rows, the page at offset 1000 holds only 2.
    for (int i = offset; i < std::min<int>(offset + 1000, everyone.size()); ++i)
      page.append(everyone[i]);
    return json(200, page);
  };

  capture().setSearchText("Joã");
  clock().advance(350ms);
  // "Joã" matches "JOAO PEREIRA" as well, so the local match ignores case and accents.
  EXPECT_EQ(resultNames(), (QStringList{"JOAO PEREIRA", "João da Silva"}));
  // A full first page of 1000 triggers a second read. The short second page of 2 rows ends the
  // paging.
  EXPECT_EQ(pages, (QStringList{"0+1000", "1000+1000"}));
  EXPECT_TRUE(capture().search().hasCachedList());

  capture().setSearchText("123.456");  // CPF digits through the cached list
  clock().advance(350ms);
  EXPECT_EQ(resultNames(), QStringList{"João da Silva"});
  // The cached list answers the CPF search, so no further page is read.
  EXPECT_EQ(pages.size(), 2);

  // A page error ends the search quietly: the previous results stay.
  capture().search().dropCachedList();
  answer = [](const HttpRequest &) { return jsonReply(500, R"({"message":"x"})"); };
  capture().setSearchText("Pessoa");
  clock().advance(350ms);
  EXPECT_EQ(resultNames(), QStringList{"João da Silva"});
  EXPECT_FALSE(capture().search().searching());
  // The failure produces no toast at all.
  EXPECT_TRUE(notifier_.toasts.isEmpty());
}

TEST_F(CustomerCaptureTest, PostalCodeReplacesTheNewCustomersAddressAndDropsLateAnswers) {
  dialog().open();
  dialog().type("rua", "Rua antiga");
  // Typed with a hyphen. The lookup still matches, so the CEP is reduced to digits, and its answer
  // replaces the street typed before.
  dialog().type("cep", "01001-000");
  EXPECT_EQ(dialog().form().rua, "Praça da Sé");
  EXPECT_EQ(dialog().form().cidade, "São Paulo");
  // The postal service answered "sp"; the form stores it upper-cased.
  EXPECT_EQ(dialog().form().estado, "SP");

  // An unknown CEP changes nothing and says nothing.
  dialog().type("cep", "99999999");
  EXPECT_EQ(dialog().form().rua, "Praça da Sé");
  dialog().type("cep", "20040002");
  EXPECT_EQ(dialog().form().rua, "Rua da Assembleia");
  EXPECT_TRUE(notifier_.toasts.isEmpty());

  // A late answer for an older CEP must not land...
  harness_.transport.deferred = true;
  // Only the first CEP is slowed, to 60 ms, so its answer arrives after the later edits.
  harness_.transport.delayFor = [](const HttpRequest &request) {
    return request.url.path().contains("01001000") ? 60 : 1;
  };
  dialog().type("cep", "01001000");
  // Seven digits make the pending answer stale, and they send no lookup of their own (see the
  // count below).
  dialog().type("cep", "0100100");
  pause();
  EXPECT_EQ(dialog().form().rua, "Rua da Assembleia");
  // ...nor over what the operator typed while it ran.
  dialog().type("cep", "01001000");
  dialog().type("rua", "Rua que eu digitei");
  pause();
  EXPECT_EQ(dialog().form().rua, "Rua que eu digitei");
  // The city still comes from the previous CEP, so none of the late answer was applied once the
  // operator edited the street.
  EXPECT_EQ(dialog().form().cidade, "Rio de Janeiro");
  // Five reads: the lookups for the CEPs typed at 246, 252, 254, 263 and 268. The seven-digit CEP
  // adds none.
  EXPECT_EQ(postalReads, 5);
}

TEST_F(CustomerCaptureTest, CompletionFillsOnlyEmptyFieldsAndResumesTheLink) {
  QList<QJsonObject> patches;
  answer = [&](const HttpRequest &request) {
    // Echoes the PATCH body back as the updated row, with the id added, inside an array.
    if (request.method == "PATCH") {
      patches << bodyOf(request);
      QJsonObject updated = bodyOf(request);
      updated.insert("id", "c1");
      return json(200, QJsonArray{updated});
    }
    return jsonReply(500, R"({"message":"x"})");
  };
  // A Brazilian customer without CEP, state and phone, with a street of their own.
  const QJsonObject customer{{"id", "c1"},
                             {"email", "ana@x.com"},
                             {"user_metadata", QJsonObject{{"nome", "ana"},
                                                           {"cpf", "52998224725"},
                                                           {"rua", "Rua Minha"},
                                                           {"cidade", ""},
                                                           {"whatsapp", ""}}}};
  screen_->selectCustomer(customer, false);
  // Returns a pending task. The event-loop pass lets it open the completion dialog before the
  // checks below.
  auto link = capture().ensureLinkData();
  QCoreApplication::processEvents();
  auto &completion = capture().completion();
  ASSERT_TRUE(completion.isOpen());
  // The phone counts as missing because `whatsapp` is empty, and the city because it is an empty
  // string. The CEP and state are missing because the keys are absent. The street is present, and
  // so are the name and CPF, so none of these is listed.
  EXPECT_EQ(completion.missing(), (QStringList{"telefone", "cep", "cidade", "estado"}));
  const auto view = completion.snapshot();
  EXPECT_EQ(view.value("itens").toString(), "WhatsApp / Telefone, CEP, Cidade, UF");
  EXPECT_EQ(view.value("faltando").toString(), "dados obrigatórios faltando");
  EXPECT_TRUE(view.value("endereco").toBool());

  completion.type("cep", "01001000");
  EXPECT_EQ(completion.value("rua"), "Rua Minha");  // filled before: kept
  EXPECT_EQ(completion.value("cidade"), "São Paulo");
  EXPECT_EQ(completion.value("estado"), "SP");

  // Checked in order: the phone first.
  EXPECT_FALSE(QCoro::waitFor(completion.save()));
  EXPECT_EQ(notifier_.texts(ToastKind::Error), QStringList{"Telefone é obrigatório"});
  // After DDD 11 this number starts with 8, which the mobile rule refuses.
  completion.type("telefone", "(11) 88765-4321");
  EXPECT_FALSE(QCoro::waitFor(completion.save()));
  EXPECT_EQ(notifier_.texts(ToastKind::Error).last(), "Celular deve começar com 9 após o DDD");
  completion.type("telefone", "(11) 98765-4321");
  ASSERT_TRUE(QCoro::waitFor(completion.save()));
  ASSERT_EQ(patches.size(), 1);
  // The missing items and the filled address; the name and CPF were not missing.
  EXPECT_EQ(patches[0], (QJsonObject{{"whatsapp", "11987654321"},
                                     {"telefone", "11987654321"},
                                     {"cep", "01001000"},
                                     {"rua", "Rua Minha"},
                                     {"bairro", "Sé"},
                                     {"cidade", "São Paulo"},
                                     {"estado", "SP"}}));
  // The link resolves true after the save. The draft's metadata merges the patch into the old
  // metadata, so the name survives.
  EXPECT_TRUE(QCoro::waitFor(link));
  const auto metadata = screen_->draft().cliente->value("user_metadata").toObject();
  EXPECT_EQ(metadata.value("cep").toString(), "01001000");
  EXPECT_EQ(metadata.value("nome").toString(), "ana");
  EXPECT_TRUE(missingLinkData(*screen_->draft().cliente).isEmpty());
  EXPECT_EQ(notifier_.texts(ToastKind::Success), QStringList{"Cadastro atualizado."});

  // Nothing missing: the link goes on without a dialog; cancelling stops it.
  EXPECT_TRUE(QCoro::waitFor(capture().ensureLinkData()));
  // Selecting the original, incomplete record again reopens the dialog. Cancelling returns true
  // and resolves the pending link false.
  screen_->selectCustomer(customer, false);
  auto cancelled = capture().ensureLinkData();
  QCoreApplication::processEvents();
  ASSERT_TRUE(completion.cancel());
  EXPECT_FALSE(QCoro::waitFor(cancelled));
}

TEST_F(CustomerCaptureTest, CreationSendsTheStaffTokenAndSelectsTheNewCustomer) {
  // Stores a staff session token valid for one hour, so creation can authorise with it rather than
  // with the anonymous key.
  harness_.storeStaffSession(
      velatto::testing::makeJwt(
          {{"sub", "u1"}, {"role", "authenticated"}, {"exp", harness_.nowS() + 3600}}),
      harness_.nowS() + 3600);
  HttpRequest sent;
  answer = [&](const HttpRequest &request) {
    if (request.url.path().endsWith("/create-cliente-operador")) {
      sent = request;
      return json(200, QJsonObject{{"success", true},
                                   {"cliente", QJsonObject{{"id", "novo"},
                                                           {"email", "ana.souza@gmail.com"},
                                                           {"nome", "Ana"},
                                                           {"cpf", "52998224725"},
                                                           {"whatsapp", "11987654321"}}},
                                   {"email_enviado", false},
                                   {"senha_temporaria", "Tmp9xKq2Lm"}});
    }
    return jsonReply(500, R"({"message":"x"})");
  };
  dialog().open();
  fillValidForm();
  ASSERT_TRUE(QCoro::waitFor(dialog().create()));

  EXPECT_EQ(sent.header("apikey"), harness_.access->config().anonKey.toUtf8());
  EXPECT_TRUE(sent.header("Authorization")->startsWith("Bearer eyJ"));
  // The bearer must be the staff token: the apikey header carries the anonymous key, but
  // Authorization must not.
  EXPECT_NE(*sent.header("Authorization"), "Bearer " + harness_.access->config().anonKey.toUtf8());
  const auto body = bodyOf(sent);
  EXPECT_EQ(body.value("tenant_id").toString(), kTenant);
  EXPECT_EQ(body.value("operador_id").toString(), "u1");
  EXPECT_EQ(body.value("operador_nome").toString(), "Olívia Operadora");
  EXPECT_EQ(body.value("cpf").toString(), "52998224725");
  EXPECT_EQ(body.value("cep").toString(), "01001000");
  EXPECT_EQ(body.value("estado").toString(), "SP");
  EXPECT_EQ(body.value("baseUrl").toString(), "velatto://app");

  ASSERT_TRUE(screen_->draft().cliente.has_value());
  const auto metadata = screen_->draft().cliente->value("user_metadata").toObject();
  EXPECT_EQ(screen_->draft().cliente->value("id").toString(), "novo");
  EXPECT_EQ(metadata.value("sobrenome").toString(), "Souza");
  // The form's dd/MM/yyyy birth date becomes ISO: "10/03/1985" gives "1985-03-10".
  EXPECT_EQ(metadata.value("data_nascimento").toString(), "1985-03-10");
  EXPECT_FALSE(dialog().isOpen());

  // The e-mail failed: the password is shown for 15 s, copied, and kept from every report.
  ASSERT_GE(notifier_.toasts.size(), 3);
  EXPECT_EQ(notifier_.toasts[0].text,
            "Cliente criado, mas falha ao enviar email. Senha temporária: Tmp9xKq2Lm");
  // The toast with the password lasts 15 s; the copy notice and the selection toast follow it.
  EXPECT_EQ(notifier_.toasts[0].duration, 15s);
  EXPECT_EQ(notifier_.toasts[1].text, "Senha copiada para a área de transferência");
  EXPECT_EQ(notifier_.toasts[2].text, "Cliente: Ana Souza");
  EXPECT_EQ(clipboard_.texts, QStringList{"Tmp9xKq2Lm"});
  EXPECT_EQ(capture().temporaryPasswords(), QStringList{"Tmp9xKq2Lm"});
  EXPECT_EQ(capture().snapshot().value("senhaTemporaria").toObject().value("texto").toString(),
            "Tmp9xKq2Lm");
  // Registered after creation, the capture's list of temporary passwords becomes a secret source,
  // and redaction replaces the password wherever it appears.
  harness_.access->redactor().addSecretSource([this] { return capture().temporaryPasswords(); });
  EXPECT_EQ(harness_.access->redactor().redact(QStringLiteral("falhou com Tmp9xKq2Lm")),
            "falhou com [redacted]");
}

TEST_F(CustomerCaptureTest, CreationRefusalsAndUniqueViolations) {
  // One refused creation: the HTTP status and body of the reply, the row found by the duplicate
  // lookup, and the single error toast expected.
  struct Case {
    int status;
    QJsonObject reply;
    QJsonArray person;  // the row the unique-violation lookup finds
    const char *message;
  };
  // Six cases. A 409 with an existing customer names it. A unique-violation 409 triggers a lookup
  // that names the holder and their role, capitalised. A 500 containing 23505 and "already
  // registered" both get the generic duplicate text. A business refusal is passed through. An
  // empty 502 gets the fallback text.
  const Case cases[] = {
      {409,
       QJsonObject{{"error", "Cliente já cadastrado"},
                   {"cliente_existente", QJsonObject{{"nome", "Ana Souza"}, {"email", "a@x.com"}}}},
       {},
       "Cliente já cadastrado: Ana Souza (a@x.com)"},
      {409,
       QJsonObject{{"error", "duplicate key value violates unique constraint \"usuarios_email\""}},
       QJsonArray{QJsonObject{{"nome", "Paula Parceira"},
                              {"role", "afiliado"},
                              {"email", "ana.souza@gmail.com"},
                              {"cpf", "71460238001"}}},
       "Já existe Paula Parceira (Afiliado) com esse e-mail nesta empresa. Digite o CPF novamente "
       "pra selecionar."},
      {500,
       QJsonObject{{"error", "ERRO 23505"}},
       {},
       "Este e-mail ou CPF já está cadastrado nesta empresa"},
      {400,
       QJsonObject{{"error", "User already registered"}},
       {},
       "Este e-mail ou CPF já está cadastrado nesta empresa"},
      {400,
       QJsonObject{{"error", "Esta empresa não aceita clientes sem CPF"}},
       {},
       "Esta empresa não aceita clientes sem CPF"},
      {502, QJsonObject{}, {}, "Erro ao criar cliente"},
  };
  for (const auto &c : cases) {
    QList<QUrlQuery> lookups;
    answer = [&](const HttpRequest &request) {
      if (request.url.path().endsWith("/usuarios")) {
        lookups << QUrlQuery(request.url);
        // Found by e-mail only: the CPF lookup is never needed.
        return json(200, lookups.size() == 1 ? c.person : QJsonArray());
      }
      return json(c.status, c.reply);
    };
    // Each case starts from no toasts, a reopened dialog and a refilled form, so only this case's
    // toast is compared.
    notifier_.toasts.clear();
    dialog().open();
    fillValidForm();
    EXPECT_FALSE(QCoro::waitFor(dialog().create())) << c.message;
    EXPECT_EQ(notifier_.texts(ToastKind::Error), QStringList{QString::fromUtf8(c.message)});
    EXPECT_TRUE(dialog().isOpen());
    // A failure clears the creating state and leaves the dialog open for a retry.
    EXPECT_FALSE(dialog().creating());
    if (!c.person.isEmpty()) {
      // Plain values in their own filters, the e-mail first.
      EXPECT_EQ(lookups[0].queryItemValue("email", QUrl::FullyDecoded), "eq.ana.souza@gmail.com");
      // The toast naming the holder stays 8 s.
      EXPECT_EQ(notifier_.toasts.last().duration, 8s);
    }
  }
  // No case left a customer on the sale.
  EXPECT_FALSE(screen_->draft().cliente.has_value());
}

TEST_F(CustomerCaptureTest, DuplicateFinderWaitsAndPicksARow) {
  QList<QUrlQuery> reads;
  answer = [&](const HttpRequest &request) {
    if (request.url.path().endsWith("/usuarios")) {
      reads << QUrlQuery(request.url);
      // Rows looked up by a CPF containing 999999 are the late ones. Every other lookup finds the
      // same duplicate.
      const bool late = reads.last().queryItemValue("cpf", QUrl::FullyDecoded).contains("999999");
      QJsonObject person = late ? row("late", "Tardio", "99999900000")
                                : row("d1", "JOÃO DA SILVA", "12345678909", "joao@x.com");
      person.insert("role", "cliente");
      person.insert("pais", "BR");
      return json(200, QJsonArray{person});
    }
    // Other calls get `{}`, since false converted to an object is empty.
    return json(200, QJsonValue(false).toObject());
  };
  dialog().open();
  dialog().type("nome", "Jo");
  clock().advance(1s);
  EXPECT_TRUE(reads.isEmpty());  // too short
  dialog().type("nome", "Joã%o");
  clock().advance(499ms);
  // A CPF keystroke restarts the 500 ms wait: 499 ms plus 499 ms sends nothing, and the next
  // millisecond sends one read.
  dialog().type("cpf", "123.456");
  clock().advance(499ms);
  EXPECT_TRUE(reads.isEmpty());
  clock().advance(1ms);
  ASSERT_EQ(reads.size(), 1);
  // While a CPF is typed, the lookup filters on its digits alone, not on the name.
  EXPECT_EQ(reads[0].queryItemValue("cpf", QUrl::FullyDecoded), "ilike.*123456*");
  EXPECT_EQ(reads[0].queryItemValue("limit"), "5");
  dialog().type("cpf", "");
  clock().advance(500ms);
  // With the CPF cleared, the name filter is lower-cased and the "%" the operator typed is gone:
  // "Joã%o" becomes "joão".
  EXPECT_EQ(reads[1].queryItemValue("nome", QUrl::FullyDecoded), "ilike.*joão*");

  // An answer that arrives after the CPF changed again is dropped.
  harness_.transport.deferred = true;
  harness_.transport.delayFor = [](const HttpRequest &request) {
    return QUrlQuery(request.url).queryItemValue("cpf", QUrl::FullyDecoded).contains("999999") ? 60
                                                                                               : 1;
  };
  dialog().type("cpf", "999.999");
  clock().advance(500ms);
  dialog().type("cpf", "");
  clock().advance(500ms);
  pause();
  // Four reads: CPF 123456, the name, CPF 999999 (slowed to 60 ms) and the name again. The slowed
  // answer arrives after the newer one and is dropped.
  ASSERT_EQ(reads.size(), 4);
  // The late row never became a choice, so picking it fails.
  EXPECT_FALSE(dialog().pickDuplicate("late"));

  ASSERT_TRUE(dialog().pickDuplicate("d1"));
  EXPECT_EQ(notifier_.texts(ToastKind::Success),
            (QStringList{"Cliente \"João da Silva\" selecionado!", "Cliente: João da Silva"}));
  EXPECT_FALSE(dialog().isOpen());
  EXPECT_EQ(screen_->draft().cliente->value("user_metadata").toObject().value("pais").toString(),
            "BR");
}

TEST_F(CustomerCaptureTest, ForeignCustomersOnlyWhereTheTenantTakesThem) {
  QStringList asked;
  answer = [&](const HttpRequest &request) {
    if (request.url.path().endsWith("/tenant_aceita_documento_estrangeiro")) {
      const QString tenant = bodyOf(request).value("p_tenant_id").toString();
      asked << tenant;
      // This tenant gets the string "sim", which must count as no; any other tenant gets a boolean
      // true.
      return jsonReply(200, tenant == kTenant ? "\"sim\"" : "true");
    }
    return jsonReply(500, R"({"message":"x"})");
  };
  // Anything but true is no; the answer holds for the window.
  dialog().open();
  EXPECT_FALSE(dialog().snapshot().value("estrangeiroPermitido").toBool());
  const auto refused = call("customer.setDocumentType", {{"tipo", "passaporte"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "sem_permissao");
  // Reopening within the window does not ask again, so the tenant is queried once.
  dialog().open();
  EXPECT_EQ(asked.size(), 1);

  // A new tenant identity makes the next opening ask again.
  capture().setIdentity("t2", "u1");
  dialog().open();
  EXPECT_TRUE(dialog().snapshot().value("estrangeiroPermitido").toBool());
  ASSERT_TRUE(call("customer.type", {{"dialogo", "novo"}, {"campo", "cpf"}, {"valor", "529"}}));
  ASSERT_TRUE(call("customer.setDocumentType", {{"tipo", "passaporte"}}));
  auto view = dialog().snapshot();
  EXPECT_EQ(view.value("documentoRotulo").toString(), "Passaporte *");
  // Switching to a passport clears the CPF typed before, and the country starts empty.
  EXPECT_EQ(view.value("campos").toObject().value("cpf").toString(), "");
  EXPECT_EQ(view.value("campos").toObject().value("pais").toString(), "");
  ASSERT_TRUE(call("customer.chooseCountry", {{"pais", "PT"}}));
  // An unknown country code is refused as not found.
  EXPECT_EQ(call("customer.chooseCountry", {{"pais", "XX"}}).error().code, "nao_encontrado");
  ASSERT_TRUE(
      call("customer.type", {{"dialogo", "novo"}, {"campo", "whatsapp"}, {"valor", "912345678"}}));
  view = dialog().snapshot();
  EXPECT_EQ(view.value("campos").toObject().value("ddi").toString(), "351");
  EXPECT_EQ(view.value("campos").toObject().value("paisNome").toString(), "Portugal");
  // Choosing Portugal sets its dialling code and name, and the nine-digit number is grouped three
  // by three.
  EXPECT_EQ(view.value("campos").toObject().value("whatsapp").toString(), "912 345 678");
  // A field the dialog does not have is refused as an invalid argument.
  EXPECT_EQ(
      call("customer.type", {{"dialogo", "novo"}, {"campo", "preco"}, {"valor", "1"}}).error().code,
      "argumento_invalido");
}
