/*
 * Runs the staff sign-in against a live backend through LiveBackendFixture, covering refusals, the
 * rows a successful sign-in writes, and master impersonation. Each test gets a random marker
 * passed to connectToBackend and a fresh StaffLogin over the harness access, local storage and
 * clock. Later SQL checks filter audit and login-history rows by a user_agent equal to that
 * marker, so rows left by other runs are not counted. Writes that land after signIn returns are
 * polled with waitForSql instead of being read once.
 */
#include "app/session/staff_login.h"
#include "live_backend_fixture.h"

#include <QCoroTimer>
#include <QUuid>

using namespace velatto;
using namespace velatto::testing;
using session::StaffLogin;

namespace {

// The password used for every account signed in below. The two ids are compared with what sign-in
// and the database report for the manager's profile and the demo tenant.
const QString kPassword = QStringLiteral("Demo@2026");
const QString kManagerProfileId = QStringLiteral("b0000000-0000-4000-8000-000000000002");
const QString kDemoTenantId = QStringLiteral("11111111-1111-4111-8111-111111111111");

// The staff login over the real backend of the `backend` fixture.
class StaffLoginLive : public LiveBackendFixture {
 protected:
  void SetUp() override {
    // Id128 renders the UUID without braces or dashes, so the marker is a plain suffix unique to
    // this test.
    marker = QStringLiteral("VelattoSessionTest/") + QUuid::createUuid().toString(QUuid::Id128);
    connectToBackend(marker);
    // When the fixture skipped the test, no StaffLogin is created.
    if (IsSkipped()) return;
    login = std::make_unique<StaffLogin>(*harness->access, harness->localStorage, harness->clock);
  }

  // Polls the database until `statement` answers `expected` (fire-and-forget writes land a little
  // after the sign-in returns); gives up after a generous cap.
  QString waitForSql(const QString &statement, const QString &expected) {
    QString value;
    // At most 200 polls 50 ms apart, about ten seconds in total. The last value read is returned
    // whether or not it matched, so a failing EXPECT shows what the database actually held.
    for (int i = 0; i < 200; ++i) {
      value = sql(statement);
      if (value == expected) break;
      QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(50)));
    }
    return value;
  }

  std::unique_ptr<StaffLogin> login;
  QString marker;
};

}  // namespace

TEST_F(StaffLoginLive, RefusesMembersWithoutAProfileOrWithASuspendedPark) {
  const struct {
    const char *email;
    QString message;
  } cases[] = {
      {"operador@parquesuspenso.com.br", StaffLogin::kSuspended},
      {"cliente@parquedemo.com.br", StaffLogin::kNotAuthorized},
  };
  // A member of a suspended tenant gets kSuspended and a member with no staff profile gets
  // kNotAuthorized, both with status 403.
  for (const auto &c : cases) {
    const auto result = QCoro::waitFor(login->signIn(QString::fromUtf8(c.email), kPassword));
    ASSERT_FALSE(result.has_value()) << c.email;
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().status, 403);
    // Signed out again at once: nothing stored, nothing signed in.
    EXPECT_FALSE(harness->access->staffSessions().load().has_value()) << c.email;
    EXPECT_FALSE(login->isAuthenticated());
  }
}

TEST_F(StaffLoginLive, RegistersTheLoginAndAsksForTheCrmLinkOnlyWhileUnlinked) {
  // Clears the CRM link so the sign-in starts unlinked. The earlier sync calls for this profile
  // are counted as a baseline because the table keeps calls from other runs.
  sql(QStringLiteral("update admin_profiles set crm_user_id = null where id = '%1'")
          .arg(kManagerProfileId));
  const QString callsForManager =
      QStringLiteral(
          "select count(*) from devtools.function_calls where name = 'parlivo-crm-sync' "
          "and body->>'profile_id' = '%1'")
          .arg(kManagerProfileId);
  const int before = sql(callsForManager).toInt();

  const auto profile =
      QCoro::waitFor(login->signIn(QStringLiteral("gerente@parquedemo.com.br"), kPassword));
  ASSERT_TRUE(profile.has_value()) << profile.error().message.toStdString();
  EXPECT_EQ(profile->tenant->nome, QStringLiteral("Parque Demo"));
  EXPECT_TRUE(login->isAdminTenant());
  EXPECT_EQ(login->tenantId(), kDemoTenantId);

  // The sync call and the login-history row are awaited by polling; ultimo_login is then read once
  // and must fall within the last minute.
  EXPECT_EQ(waitForSql(callsForManager, QString::number(before + 1)), QString::number(before + 1));
  EXPECT_EQ(
      waitForSql(QStringLiteral("select count(*) from admin_login_history where user_agent = '%1'")
                     .arg(marker),
                 QStringLiteral("1")),
      QStringLiteral("1"));
  EXPECT_EQ(
      sql(QStringLiteral("select ultimo_login > now() - interval '1 minute' from admin_profiles "
                         "where id = '%1'")
              .arg(kManagerProfileId)),
      QStringLiteral("t"));

  // Once linked, a new sign-in asks nothing of the CRM.
  sql(QStringLiteral("update admin_profiles set crm_user_id = 'crm-42' where id = '%1'")
          .arg(kManagerProfileId));
  ASSERT_TRUE(QCoro::waitFor(login->signIn(QStringLiteral("gerente@parquedemo.com.br"), kPassword))
                  .has_value());
  EXPECT_EQ(
      waitForSql(QStringLiteral("select count(*) from admin_login_history where user_agent = '%1'")
                     .arg(marker),
                 QStringLiteral("2")),
      QStringLiteral("2"));
  // The count is still before + 1: with crm_user_id set, the second sign-in added a history row
  // but no sync call.
  EXPECT_EQ(sql(callsForManager).toInt(), before + 1);
  // Resets the link so the next run starts unlinked again.
  sql(QStringLiteral("update admin_profiles set crm_user_id = null where id = '%1'")
          .arg(kManagerProfileId));
}

TEST_F(StaffLoginLive, MasterImpersonationIsAuditedAndRestoredAtStart) {
  ASSERT_TRUE(QCoro::waitFor(login->signIn(QStringLiteral("master@velatto.com.br"), kPassword))
                  .has_value());
  EXPECT_TRUE(login->isAdminMaster());
  EXPECT_FALSE(login->isAdminTenant());

  std::vector<QString> navigations;
  // Collects every requested path, so the test can check that starting impersonation asks for
  // exactly one navigation.
  QObject::connect(login.get(), &StaffLogin::navigationRequested,
                   [&](const QString &path) { navigations.push_back(path); });
  QCoro::waitFor(login->startImpersonation(
      {kDemoTenantId, QStringLiteral("Parque Demo"), QStringLiteral("parque-demo")}));
  EXPECT_TRUE(login->isAdminTenant());
  EXPECT_EQ(login->tenantId(), kDemoTenantId);
  EXPECT_EQ(harness->localStorage.getItem(StaffLogin::kUserTenantKey), kDemoTenantId);
  // The path names the tenant by its slug in the tenant query parameter.
  EXPECT_EQ(navigations, std::vector<QString>{QStringLiteral("/painel?tenant=parque-demo")});

  const QString audit =
      QStringLiteral(
          "select action || '|' || description || '|' || severity || '|' || "
          "(metadata->>'action') from audit_logs where user_agent = '%1' order by created_at")
          .arg(marker);
  // The query joins action, description, severity and the metadata action with '|' for this
  // marker's rows in creation order. After the start, exactly one entry exists.
  EXPECT_EQ(
      sql(audit),
      QStringLiteral("impersonate_start|Admin Master iniciou impersonação da empresa: Parque Demo "
                     "(parque-demo)|warning|entrar_painel"));

  // A new start of the program finds the impersonation again.
  StaffLogin restarted(*harness->access, harness->localStorage, harness->clock);
  QCoro::waitFor(restarted.restore());
  EXPECT_TRUE(restarted.isImpersonating());
  EXPECT_TRUE(restarted.isAdminTenant());
  EXPECT_EQ(restarted.profile()->tenant->nome, QStringLiteral("Parque Demo"));

  QCoro::waitFor(restarted.stopImpersonation());
  EXPECT_FALSE(restarted.isImpersonating());
  EXPECT_FALSE(harness->localStorage.getItem(StaffLogin::kImpersonationKey).has_value());
  // endsWith is used because the start entry still comes first and the stop entry is appended
  // after it.
  EXPECT_TRUE(sql(audit).endsWith(
      QStringLiteral("impersonate_stop|Admin Master encerrou impersonação da empresa: Parque Demo "
                     "(parque-demo)|warning|sair_painel")));
}
