/*
 * Drives LoginPage over a scripted backend. submit signs in through StaffLogin and answers with an
 * error text or a destination, and a harness report records any failure it passes on. visit
 * answers where a visitor who is already signed in should be sent. The manual clock lets the
 * second test step across the resend window without real waiting.
 */
#include "app/shell/login_page.h"
#include "backend_harness.h"
#include "fake_notifier.h"

#include <gtest/gtest.h>
#include <QCoroTask>

// The login page: what a refused sign-in says and whether it is reported, and the signed-in
// visitor sent on at most once per 15 seconds.

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::testing;

namespace {

// A staff profile with an active admin_tenant role on an unblocked tenant, returned for the
// admin_profiles query so that sign-in can finish.
const QByteArray kProfile =
    R"([{"id":"p1","user_id":"user-1","tenant_id":"t1","role":"admin_tenant","ativo":true,)"
    R"("tenants":{"id":"t1","nome":"Parque","slug":"parque","bloqueado":false}}])";

// A successful token reply for user-1 with a one-hour lifetime.
HttpReply signedIn() {
  return jsonReply(200, QJsonDocument(QJsonObject{{"access_token", "staff-a1"},
                                                  {"refresh_token", "staff-r1"},
                                                  {"token_type", "bearer"},
                                                  {"expires_in", 3600},
                                                  {"user", QJsonObject{{"id", "user-1"}}}})
                            .toJson());
}

// Members are built in declaration order, which matters here: StaffLogin takes the harness's
// backend, storage and clock, and the page takes the login.
struct LoginFixture {
  BackendHarness h;
  FakeNotifier notifier;
  platform::MemoryStorage sessionStorage;
  session::StaffLogin login{*h.access, h.localStorage, h.clock};
  shell::LoginPage page{login, h.access->logger(), notifier, sessionStorage, h.clock};
};

}  // namespace

TEST(LoginPage, RefusalsSayWhatHappenedAndOnlyUnexpectedOnesAreReported) {
  struct Case {
    const char *name;
    QString email;
    HttpReply answer;
    QString shown;  // empty: only checked not to be empty
    bool reported;
  };
  // The blank case still answers with success, so its error must come from checking the fields
  // before any request is sent.
  const QList<Case> cases{
      {"blank fields", " ", signedIn(), "Preencha email e senha.", false},
      {"wrong password", "ana@parque.test",
       jsonReply(400, R"({"error_code":"invalid_credentials","msg":"Invalid login credentials"})"),
       "Email ou senha incorretos. Se esqueceu, use 'Esqueci minha senha'.", false},
      {"the server failed",
       "ana@parque.test",
       jsonReply(500, R"({"msg":"Database error querying schema"})"),
       {},
       true},
  };
  for (const auto &c : cases) {
    // A fresh fixture per case keeps reports from one case out of the next.
    LoginFixture f;
    f.h.transport.setHandler([&c](const HttpRequest &) { return c.answer; });
    const auto answer =
        QCoro::waitFor(f.page.submit(c.email, QStringLiteral("segredo"), QStringLiteral("/")));
    if (c.shown.isEmpty()) {
      EXPECT_FALSE(answer.error.isEmpty()) << c.name;
    } else {
      EXPECT_EQ(answer.error, c.shown) << c.name;
    }
    EXPECT_FALSE(answer.destination.has_value()) << c.name;
    // A wrong password is an expected refusal and is not reported; the server's 500 is.
    EXPECT_EQ(!f.h.reports.empty(), c.reported) << c.name;
  }
}

TEST(LoginPage, ASignedInVisitorIsSentOnAtMostOncePer15Seconds) {
  LoginFixture f;
  f.h.transport.setHandler([](const HttpRequest &request) {
    if (request.url.path() == "/auth/v1/token") return signedIn();
    if (request.url.path() == "/rest/v1/admin_profiles") return jsonReply(200, kProfile);
    return jsonReply(200, "[]");
  });
  EXPECT_EQ(f.page.visit(QStringLiteral("/painel/vendas")), std::nullopt);  // nobody signed in
  const auto answer = QCoro::waitFor(f.page.submit(QStringLiteral("ana@parque.test"),
                                                   QStringLiteral("segredo"), QStringLiteral("/")));
  ASSERT_TRUE(answer.error.isEmpty()) << answer.error.toStdString();
  EXPECT_TRUE(f.notifier.texts(platform::ToastKind::Success)
                  .contains(QStringLiteral("Login realizado com sucesso!")));

  // After sign-in, the first visit yields a destination. A visit 14 seconds later is held back,
  // and one 16 seconds after the first gets the same destination again.
  const auto first = f.page.visit(QStringLiteral("/painel/vendas"));
  ASSERT_TRUE(first.has_value());
  f.h.clock.advance(std::chrono::seconds(14));
  EXPECT_EQ(f.page.visit(QStringLiteral("/painel/vendas")), std::nullopt);
  f.h.clock.advance(std::chrono::seconds(2));
  EXPECT_EQ(f.page.visit(QStringLiteral("/painel/vendas")), first);
}
