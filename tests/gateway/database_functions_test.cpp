// The session database functions through the gateway, with who may call them and what they
// refuse.

#include "gateway_http.h"

#include <QImage>
#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

namespace velatto::testing {
namespace {

// Tests database functions reached through the gateway's RPC endpoint, both for what they return
// and for which callers they refuse. A suite fixture signs in four demo accounts once (staff of
// the demo tenant, a master, a login with no staff profile, and staff of a suspended tenant) and
// shares one GatewayHttp across all tests. Each test calls a function with one of those tokens or
// with none, then reads the stored rows back with SQL through the backend. Rows are found by
// markers unique to the run or by id prefixes, so data from suites running at the same time does
// not disturb the checks.
const QString kDemo = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kSuspended = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString kOperatorUser = QStringLiteral("a0000000-0000-4000-8000-000000000001");
const QString kManagerUser = QStringLiteral("a0000000-0000-4000-8000-000000000002");

// The fixture owns the shared client and the tokens as static members, so every test in the suite
// reuses one sign-in per account.
class DatabaseFunctionsTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test; a sign-in that yields no access_token returns empty
  // bytes, and the final assertion catches that.
  static void SetUpTestSuite() {
    auto backend = TestBackend::fromEnvironment();
    ASSERT_TRUE(backend.has_value()) << backend.error().toStdString();
    // Heap-allocated so it can live across tests; TearDownTestSuite deletes it and resets the
    // pointer.
    http_ = new GatewayHttp(*backend);
    operator_ = http_->signIn(QStringLiteral("operador@parquedemo.com.br"));
    master_ = http_->signIn(QStringLiteral("master@velatto.com.br"));
    customer_ = http_->signIn(QStringLiteral("cliente@parquedemo.com.br"));
    suspended_ = http_->signIn(QStringLiteral("operador@parquesuspenso.com.br"));
    ASSERT_FALSE(operator_.isEmpty() || master_.isEmpty() || customer_.isEmpty() ||
                 suspended_.isEmpty());
  }

  static void TearDownTestSuite() {
    delete http_;
    http_ = nullptr;
  }

  // Gives back the query's result text, or an empty string after a non-fatal failure when the
  // query fails, so the caller's comparison then fails instead of the test crashing.
  static QString sql(const QString &statement) {
    auto result = http_->backend().sql(statement);
    EXPECT_TRUE(result.has_value()) << result.error().toStdString();
    return result.value_or(QString());
  }

  // The arguments claim kManagerUser and the given tenant as the caller, with severity
  // "gravissima"; the test expects the stored user and tenant to come from the token, and the
  // stored severity to be "info".
  static QJsonObject auditCall(const QString &marker, const QString &tenant) {
    return {{"p_user_id", kManagerUser},
            {"p_action", "teste"},
            {"p_module", marker},
            {"p_description", "auditoria"},
            {"p_entity_type", QJsonValue()},
            {"p_entity_id", QJsonValue()},
            {"p_old_values", QJsonValue()},
            {"p_new_values", QJsonObject{{"a", 1}}},
            {"p_metadata", QJsonObject{}},
            {"p_ip_address", QJsonValue()},
            {"p_user_agent", "teste"},
            {"p_severity", "gravissima"},
            {"p_tenant_id", tenant}};
  }

  // An empty token makes GatewayHttp send the anon key as bearer, which is how the tests act as an
  // anonymous caller.
  static inline GatewayHttp *http_ = nullptr;
  static inline QByteArray operator_;
  static inline QByteArray master_;
  static inline QByteArray customer_;
  static inline QByteArray suspended_;
};

TEST_F(DatabaseFunctionsTest, AuditEntriesKeepOnlyWhatTheTokenProves) {
  // Unique per run, and combined with each case's name below, so each select matches only the row
  // that case wrote to the shared audit table.
  const QString marker = QUuid::createUuid().toString(QUuid::Id128);
  // storedUser and storedTenant are what the token should prove; an empty string means the column
  // must be null, which the query renders as "-".
  const struct {
    const char *who;
    QByteArray token;
    QString tenant;
    QString storedUser;
    QString storedTenant;
  } cases[] = {
      {"anonymous", {}, kDemo, QString(), QString()},
      {"staff of the tenant", operator_, kDemo, kOperatorUser, kDemo},
      {"staff naming another tenant", operator_, kSuspended, kOperatorUser, QString()},
      {"master for any tenant", master_, kSuspended,
       QStringLiteral("a0000000-0000-4000-8000-000000000005"), kSuspended},
  };
  for (const auto &c : cases) {
    const QString module = marker + QLatin1Char('-') + QString::fromLatin1(c.who);
    // The call must succeed with 204 even for an anonymous caller, so what is checked is what gets
    // stored, not whether the call is refused.
    const HttpResult result = http_->rpc("log_audit", auditCall(module, c.tenant), c.token);
    EXPECT_EQ(result.status, 204) << c.who << result.body.constData();
    const auto orDash = [](const QString &text) {
      return text.isEmpty() ? QStringLiteral("-") : text;
    };
    // coalesce and concat_ws fold the five columns into one string: the anonymous case must read
    // "-|-|" then the manager id, the demo tenant id and "info", so the claimed ids are kept only
    // in the informed_ columns.
    EXPECT_EQ(sql(QStringLiteral("select concat_ws('|', coalesce(user_id::text, '-'), "
                                 "coalesce(tenant_id::text, '-'), "
                                 "informed_user_id, informed_tenant_id, severity) from audit_logs "
                                 "where module = '%1'")
                      .arg(module)),
              QStringList({orDash(c.storedUser), orDash(c.storedTenant), kManagerUser, c.tenant,
                           QStringLiteral("info")})
                  .join(QLatin1Char('|')))
        << c.who;
  }
}

TEST_F(DatabaseFunctionsTest, TheProfileFallbackAnswersOnlyAboutTheCaller) {
  // Returns the row array of the profile lookup for the given token and user id.
  const auto rows = [](const QByteArray &token, const QString &user) {
    return http_->rpc("get_admin_profile_by_user_id", {{"p_user_id", user}}, token).json().array();
  };
  const QJsonArray own = rows(operator_, kOperatorUser);
  ASSERT_EQ(own.size(), 1);
  EXPECT_EQ(own[0].toObject().value("tenant_slug").toString(), QStringLiteral("parque-demo"));
  EXPECT_EQ(own[0].toObject().value("tenant_bloqueado").toBool(), false);
  // Staff asking about another user, and an anonymous caller, get an empty array rather than an
  // error; only a master may read someone else's profile.
  EXPECT_EQ(rows(operator_, kManagerUser).size(), 0);
  EXPECT_EQ(rows({}, kOperatorUser).size(), 0);
  EXPECT_EQ(rows(master_, kOperatorUser).size(), 1);
  // Staff of a suspended tenant still get their own row, flagged as blocked, so the caller can
  // tell a suspension from a missing profile.
  const QJsonArray blocked =
      rows(suspended_, QStringLiteral("a0000000-0000-4000-8000-000000000007"));
  ASSERT_EQ(blocked.size(), 1);
  EXPECT_TRUE(blocked[0].toObject().value("tenant_bloqueado").toBool());
}

TEST_F(DatabaseFunctionsTest, LoginRecordNeedsAStaffProfile) {
  const QJsonObject call{{"p_ip_address", QJsonValue()}, {"p_user_agent", "teste de login"}};
  // Each refusal carries PostgreSQL's insufficient-privilege SQLSTATE in the error body; the HTTP
  // status tells no token (401) apart from a token without a staff profile (403).
  const HttpResult anonymous = http_->rpc("register_admin_login", call);
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(anonymous.code(), QStringLiteral("42501"));
  const HttpResult noProfile = http_->rpc("register_admin_login", call, customer_);
  EXPECT_EQ(noProfile.status, 403);
  EXPECT_EQ(noProfile.code(), QStringLiteral("42501"));
  EXPECT_EQ(http_->rpc("register_admin_login", call, operator_).status, 204);
  // A one-minute window shows the 204 call just stamped the login time; the sql helper returns
  // PostgreSQL's text form of a boolean, "t".
  EXPECT_EQ(sql(QStringLiteral("select ultimo_login > now() - interval '1 minute' from "
                               "admin_profiles where user_id = '%1'")
                    .arg(kOperatorUser)),
            QStringLiteral("t"));
  // Only checks that a history row exists, since the count depends on how often this user agent
  // was used before.
  EXPECT_NE(sql(QStringLiteral("select count(*) from admin_login_history where user_id = '%1' and "
                               "user_agent = 'teste de login'")
                    .arg(kOperatorUser)),
            QStringLiteral("0"));
}

TEST_F(DatabaseFunctionsTest, ModuleListsGoToTheTenantsStaffAndMasters) {
  const auto slugs = [](const HttpResult &result) {
    QStringList list;
    for (const QJsonValue &row : result.json().array())
      list.append(row.toObject().value("slug").toString());
    return list;
  };
  const HttpResult demo = http_->rpc("get_modulos_tenant", {{"p_tenant_id", kDemo}}, operator_);
  EXPECT_EQ(demo.status, 200);
  EXPECT_TRUE(slugs(demo).contains(QStringLiteral("hospedagem")));
  EXPECT_TRUE(slugs(demo).contains(QStringLiteral("camping")));
  // A master may read a suspended tenant's modules, and that list must be exactly the one module.
  EXPECT_EQ(slugs(http_->rpc("get_modulos_tenant", {{"p_tenant_id", kSuspended}}, master_)),
            QStringList{"pdv"});
  // Every refusal must carry the same SQLSTATE; only the status varies, 401 without a token and
  // 403 with one that grants no access.
  const struct {
    const char *who;
    QByteArray token;
    QString tenant;
    int status;
  } refused[] = {
      {"anonymous", {}, kDemo, 401},
      {"staff of another tenant", operator_, kSuspended, 403},
      {"staff of a suspended tenant", suspended_, kSuspended, 403},
      {"login without a profile", customer_, kDemo, 403},
  };
  for (const auto &r : refused) {
    const HttpResult result =
        http_->rpc("get_modulos_tenant", {{"p_tenant_id", r.tenant}}, r.token);
    EXPECT_EQ(result.status, r.status) << r.who;
    EXPECT_EQ(result.code(), QStringLiteral("42501")) << r.who;
  }
}

TEST_F(DatabaseFunctionsTest, MaintenanceStatusAndPasswordAreOpenBeforeLogin) {
  // Sent without a token, so the anon key alone must be enough before login.
  const HttpResult status = http_->rpc("get_maintenance_status", {});
  EXPECT_EQ(status.status, 200);
  // (the value is the shared backend's; its shape is what callers rely on)
  const QJsonObject row = status.json().array()[0].toObject();
  EXPECT_TRUE(row.value("is_active").isBool());
  EXPECT_TRUE(row.value("message").isString());
  // The match is exact: a password differing only in the case of one letter is rejected, and so
  // are an empty string and JSON null; the body is a bare JSON boolean.
  const struct {
    QJsonValue password;
    const char *answer;
  } cases[] = {
      {"Demo@2026", "true"}, {"demo@2026", "false"}, {"", "false"}, {QJsonValue(), "false"}};
  for (const auto &c : cases) {
    const HttpResult result =
        http_->rpc("validate_maintenance_password", {{"input_password", c.password}});
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, QByteArray(c.answer)) << c.password.toString().toStdString();
  }
  // The stored value must start with "$2", the bcrypt hash prefix, so the password is kept only as
  // a hash.
  EXPECT_EQ(sql(QStringLiteral(
                "select manutencao_senha_hash like '$2%' from velatto.configuracao_sistema")),
            QStringLiteral("t"));
}

// What the ticket voucher reads: the park's logo, a public storage object at the gateway's own
// address that any origin may load, and instruction lines on every ticket type on sale.
TEST_F(DatabaseFunctionsTest, VoucherLogoAndInstructionsOfTheDemoPark) {
  const auto branding = http_->send(
      "GET", "/rest/v1/whitelabel_config?select=logo_url&tenant_id=eq." + kDemo.toUtf8(),
      operator_);
  ASSERT_EQ(branding.status, 200) << branding.body.toStdString();
  const QString logoUrl = branding.json().array().at(0).toObject().value("logo_url").toString();
  const QString path = QStringLiteral("/storage/v1/object/public/branding/parque-demo/logo.png");
  // The stored logo URL must be absolute and built on the gateway's own base URL.
  EXPECT_EQ(logoUrl, http_->backend().url + path);

  const auto logo = http_->send("GET", path.toUtf8());
  ASSERT_EQ(logo.status, 200);
  EXPECT_EQ(logo.header("Content-Type"), "image/png");
  EXPECT_EQ(logo.header("Access-Control-Allow-Origin"), "*");
  // The body must decode as a PNG of the expected size, not just carry the right header.
  EXPECT_EQ(QImage::fromData(logo.body, "PNG").size(), QSize(480, 160));
  // A missing object, a percent-encoded dot-dot segment, a bucket with no object path and a
  // non-public route must all answer 404.
  for (const char *missing :
       {"/storage/v1/object/public/branding/parque-demo/nada.png",
        "/storage/v1/object/public/branding/parque-demo/%2E%2E/logo.png",
        "/storage/v1/object/public/branding", "/storage/v1/object/private/branding/x.png"}) {
    EXPECT_EQ(http_->send("GET", missing).status, 404) << missing;
  }

  const auto types = http_->send(
      "GET",
      "/rest/v1/"
      "tipos_ingresso?select=id,nome,voucher_instrucoes&status=eq.publicado&tenant_id=eq." +
          kDemo.toUtf8(),
      operator_);
  ASSERT_EQ(types.status, 200) << types.body.toStdString();
  const auto rows = types.json().array();
  ASSERT_FALSE(rows.isEmpty());
  for (const auto &row : rows) {
    // The demo's own ticket types (other suites add types of their own while this one runs).
    if (!row.toObject().value("id").toString().startsWith(QLatin1String("d2000000-"))) continue;
    const auto lines = row.toObject().value("voucher_instrucoes").toArray();
    // Each demo ticket type on sale must carry at least one instruction line.
    EXPECT_FALSE(lines.isEmpty()) << row.toObject().value("nome").toString().toStdString();
  }
}

}  // namespace
}  // namespace velatto::testing
