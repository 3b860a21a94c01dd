// The gateway and the database against hostile requests, other tenants' tokens, anonymous
// callers and bad tokens, on the shared fixture backend.

#include "gateway/auth/jwt.h"
#include "gateway_http.h"

#include <QFile>
#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

namespace velatto::testing {
namespace {

// Fixed ids that the seed data of the shared backend must contain: the demo tenant, a tenant used
// in the suspended-login check, and the grupo_id used in the privilege test.
const QString kDemo = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kSuspended = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString kBalcao = QStringLiteral("c0000000-0000-4000-8000-000000000001");

// Fresh UUID text without braces, in the form the SQL and JSON below expect.
QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Data is arranged once per suite and kept in static members, so every test uses the same two
// tokens and rows; http_ lives from SetUpTestSuite until TearDownTestSuite deletes it.
class SecurityTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto backend = TestBackend::fromEnvironment();
    ASSERT_TRUE(backend.has_value()) << backend.error().toStdString();
    http_ = new GatewayHttp(*backend);
    // A second tenant with one staff member and one row of its own, and one row in the demo park.
    const auto arranged =
        backend->sql(QStringLiteral(R"(
      insert into tenants (id, slug, nome) values ('%1', 'outro-%2', 'Outro %2');
      select auth.create_user('staff-%2@outro.test', 'Demo@2026', '{}', '%3');
      insert into admin_profiles (user_id, tenant_id, email, nome, role)
        values ('%3', '%1', 'staff-%2@outro.test', 'Outro', 'admin_tenant');
      insert into tipos_ingresso (id, tenant_id, nome) values ('%4', '%1', 'Do outro %2');
      insert into tipos_ingresso (id, tenant_id, nome) values ('%5', '%6', 'Da demo %2');)")
                         .arg(otherTenant_, suffix_, otherUser_, otherRow_, demoRow_, kDemo));
    // The script creates a tenant, a login and admin profile for it, one row of its own, and one
    // row in the demo tenant; suffix_ keeps slug and email apart from other runs on the shared
    // backend.
    ASSERT_TRUE(arranged.has_value()) << arranged.error().toStdString();
    // The tests below act as the demo park's operator and as the new tenant's staff, and rely on
    // both tokens being non-empty.
    operatorToken_ = http_->signIn(QStringLiteral("operador@parquedemo.com.br"));
    otherToken_ = http_->signIn(QStringLiteral("staff-%1@outro.test").arg(suffix_));
    ASSERT_FALSE(operatorToken_.isEmpty());
    ASSERT_FALSE(otherToken_.isEmpty());
  }

  static void TearDownTestSuite() {
    delete http_;
    http_ = nullptr;
  }

  // A failed statement records a test failure yet still returns text, so callers keep going and
  // compare strings.
  static QString sql(const QString &statement) {
    auto result = http_->backend().sql(statement);
    EXPECT_TRUE(result.has_value()) << result.error().toStdString();
    return result.value_or(QString());
  }

  // What hostile SQL would change: the public schema's shape and this suite's own rows.
  static QString fingerprint() {
    // Three parts joined: an md5 over every public column's table, name and type, the names of
    // this suite's two rows, and a count of three known tenants; dropping or altering any of these
    // changes the string.
    return sql(QStringLiteral(
               "select md5(string_agg(table_name || '.' || column_name || ':' || data_type, ',' "
               "order by table_name, column_name)) from information_schema.columns where "
               "table_schema = 'public'")) +
           sql(QStringLiteral("select string_agg(nome, ',' order by nome) from tipos_ingresso "
                              "where id in ('%1', '%2')")
                   .arg(otherRow_, demoRow_)) +
           // (other suites add tenants at the same time: only known ones count)
           sql(QStringLiteral("select count(*) from tenants where id in ('%1', '%2', '%3')")
                   .arg(kDemo, kSuspended, otherTenant_));
  }

  // Reads jwt_secret from config.json in the backend's data directory, so the token test can sign
  // claims with the real key; an unreadable file shows up as a failed expectation.
  static QByteArray secret() {
    QFile config(http_->backend().dataDir + QStringLiteral("/config.json"));
    EXPECT_TRUE(config.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(config.readAll())
        .object()
        .value("jwt_secret")
        .toString()
        .toUtf8();
  }

  static inline GatewayHttp *http_ = nullptr;
  // Eight hex digits taken from a fresh UUID, giving each run its own slug and email.
  static inline const QString suffix_ = QUuid::createUuid().toString(QUuid::Id128).left(8);
  static inline const QString otherTenant_ = newId();
  static inline const QString otherUser_ = newId();
  static inline const QString otherRow_ = newId();
  static inline const QString demoRow_ = newId();
  static inline QByteArray operatorToken_;
  static inline QByteArray otherToken_;
};

TEST_F(SecurityTest, HostileNamesAndValuesAreRefusedAndNeverRunAsSql) {
  using E = GatewayHttp;
  // 1500 random ids build an in list far longer than any written by hand; none of them exists, so
  // the case expects 200 with an empty array.
  QStringList manyIds;
  for (int i = 0; i < 1500; ++i) manyIds.append(newId());
  const struct {
    const char *what;
    QByteArray method;
    QByteArray path;
    QByteArray body;
    int status;
  } cases[] = {
      {"select with a statement",
       "GET",
       "/rest/v1/tenants?select=" + E::encode("id;drop table tenants"),
       {},
       400},
      {"select with a comment",
       "GET",
       "/rest/v1/tenants?select=" + E::encode("id/**/,nome"),
       {},
       400},
      {"select with a cast outside the list",
       "GET",
       "/rest/v1/tenants?select=" + E::encode("id::regclass"),
       {},
       400},
      {"select with a subquery",
       "GET",
       "/rest/v1/tenants?select=" + E::encode("(select 1)"),
       {},
       400},
      {"select of an unknown column", "GET", "/rest/v1/tenants?select=senha", {}, 400},
      {"filter on a statement",
       "GET",
       "/rest/v1/tenants?" + E::encode("id;drop table tenants") + "=eq.1",
       {},
       400},
      {"filter on an unknown column", "GET", "/rest/v1/tenants?senha=eq.1", {}, 400},
      {"filter value that is no uuid",
       "GET",
       "/rest/v1/tenants?id=" + E::encode("eq.1' or '1'='1"),
       {},
       400},
      {"filter value with SQL is only a value",
       "GET",
       "/rest/v1/tenants?nome=" + E::encode("eq.'; drop table tenants; --"),
       {},
       200},
      {"filter with an unknown operator",
       "GET",
       "/rest/v1/tenants?nome=" + E::encode("sql.1=1"),
       {},
       400},
      {"or group with SQL",
       "GET",
       "/rest/v1/tenants?or=" + E::encode("(nome.eq.x) or true--"),
       {},
       400},
      {"order by a statement",
       "GET",
       "/rest/v1/tenants?order=" + E::encode("id;drop table tenants"),
       {},
       400},
      {"order by a function", "GET", "/rest/v1/tenants?order=" + E::encode("random()"), {}, 400},
      {"insert with a hostile column", "POST", "/rest/v1/tipos_ingresso",
       R"({"nome) values ('x'); drop table tenants; --": "x"})", 400},
      {"insert of broken JSON", "POST", "/rest/v1/tipos_ingresso", "{\"nome\": ", 400},
      {"update without a filter", "PATCH", "/rest/v1/tipos_ingresso", R"({"nome": "todos"})", 400},
      {"delete without a filter", "DELETE", "/rest/v1/tipos_ingresso", {}, 400},
      {"table name with a statement",
       "GET",
       "/rest/v1/" + E::encode("tenants;drop table tenants"),
       {},
       404},
      {"table of another schema",
       "GET",
       "/rest/v1/" + E::encode("devtools.error_reports"),
       {},
       404},
      {"catalogue table", "GET", "/rest/v1/pg_authid", {}, 404},
      {"function outside the exposed schema", "POST", "/rest/v1/rpc/pg_sleep", R"({"seconds": 5})",
       404},
      {"extension function", "POST", "/rest/v1/rpc/crypt", R"({"a": "x", "b": "y"})", 404},
      {"function argument with SQL", "POST", "/rest/v1/rpc/get_maintenance_status",
       R"({"x); drop table tenants; --": 1})", 404},
      {"a huge in list is only values",
       "GET",
       "/rest/v1/tenants?select=id&id=" + E::encode("in.(" + manyIds.join(QLatin1Char(',')) + ")"),
       {},
       200},
      {"an unreadable range", "GET", "/rest/v1/tenants", {}, 416},
  };
  // The fingerprint is taken before the cases and compared after them all, so hostile text that
  // ran as SQL in any request would show as a difference.
  const QString before = fingerprint();
  for (const auto &c : cases) {
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Only the 416 case gets a header: the range 9-2 ends before it starts.
    if (c.status == 416) headers.emplace_back("Range", "9-2");
    const HttpResult result = http_->send(c.method, c.path, operatorToken_, c.body, headers);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.body.constData();
    // Successful cases must match no rows: neither the hostile nome value nor the random ids equal
    // any tenant.
    if (c.status == 200) {
      EXPECT_EQ(result.json().array().size(), 0) << c.what;
    } else {
      EXPECT_TRUE(result.json().isObject()) << c.what;  // an error body, never a crash
    }
  }
  EXPECT_EQ(fingerprint(), before);
}

TEST_F(SecurityTest, OversizedRequestsAreRefusedAndTheGatewayKeepsServing) {
  // A 9 MiB body must be refused with 413; the 300 KiB filter below has no expected status, and
  // /health must still answer 200 after both.
  const HttpResult bigBody = http_->send("POST", "/rest/v1/tipos_ingresso", operatorToken_,
                                         QByteArray(9 * 1024 * 1024, ' '));
  EXPECT_EQ(bigBody.status, 413);
  http_->send("GET", "/rest/v1/tenants?nome=eq." + QByteArray(300 * 1024, 'x'), operatorToken_);
  EXPECT_EQ(http_->send("GET", "/health").status, 200);
}

TEST_F(SecurityTest, ATenantsTokenReadsAndWritesNothingOfAnotherTenant) {
  // otherRow_ belongs to the other tenant, so the demo operator's filter on its id must reach
  // nothing.
  const QByteArray otherRow = "/rest/v1/tipos_ingresso?id=eq." + otherRow_.toUtf8();
  const QList<std::pair<QByteArray, QByteArray>> representation{
      {"Prefer", "return=representation"}};

  // Cross-tenant reads, updates and deletes are not errors: they match zero rows, so a PATCH
  // answers 200 with an empty representation, and the row's name is checked unchanged afterwards
  // in the database.
  EXPECT_EQ(http_->send("GET", otherRow, operatorToken_).json().array().size(), 0);
  const HttpResult patched =
      http_->send("PATCH", otherRow, operatorToken_, R"({"nome":"tomado"})", representation);
  EXPECT_EQ(patched.status, 200);
  EXPECT_EQ(patched.json().array().size(), 0);
  const HttpResult removed = http_->send("DELETE", otherRow, operatorToken_, {}, representation);
  EXPECT_EQ(removed.json().array().size(), 0);
  EXPECT_EQ(sql(QStringLiteral("select nome from tipos_ingresso where id = '%1'").arg(otherRow_)),
            QStringLiteral("Do outro %1").arg(suffix_));

  // An insert that names another tenant is refused with 403 and code 42501, unlike the filtered
  // writes above.
  const HttpResult inserted = http_->send(
      "POST", "/rest/v1/tipos_ingresso", operatorToken_,
      QStringLiteral(R"({"tenant_id":"%1","nome":"intruso"})").arg(otherTenant_).toUtf8());
  EXPECT_EQ(inserted.status, 403);
  EXPECT_EQ(inserted.code(), QStringLiteral("42501"));
  EXPECT_EQ(
      http_->rpc("get_modulos_tenant", {{"p_tenant_id", otherTenant_}}, operatorToken_).status,
      403);
  // Nor can its rows hang under the other tenant's rows.
  const HttpResult linked = http_->send(
      "POST", "/rest/v1/disponibilidade_ingresso", operatorToken_,
      QStringLiteral(R"({"tenant_id":"%1","tipo_ingresso_id":"%2","data":"2031-05-05"})")
          .arg(kDemo, otherRow_)
          .toUtf8());
  EXPECT_EQ(linked.status, 403);
  EXPECT_EQ(linked.code(), QStringLiteral("42501"));

  // And the other way round: the other tenant's staff sees nothing of the demo park.
  EXPECT_EQ(http_->send("GET", "/rest/v1/tipos_ingresso?id=eq." + demoRow_.toUtf8(), otherToken_)
                .json()
                .array()
                .size(),
            0);
  // The other tenant's staff sees exactly one admin profile, its own, identified by this run's
  // suffixed email.
  const HttpResult profiles =
      http_->send("GET", "/rest/v1/admin_profiles?select=email", otherToken_);
  ASSERT_EQ(profiles.json().array().size(), 1);
  EXPECT_EQ(profiles.json().array()[0].toObject().value("email").toString(),
            QStringLiteral("staff-%1@outro.test").arg(suffix_));
}

TEST_F(SecurityTest, StaffCannotRaiseTheirOwnPrivileges) {
  // The user_id is the same id that the token test uses as the operator's sub, so both PATCHes
  // target the operator's own profile.
  const HttpResult role = http_->send(
      "PATCH", "/rest/v1/admin_profiles?user_id=eq.a0000000-0000-4000-8000-000000000001",
      operatorToken_, R"({"role":"admin_master","tenant_id":null})");
  // Changing role and tenant_id is refused, and so is granting the key * to a group, while a phone
  // number change on the same row succeeds with 204.
  EXPECT_EQ(role.status, 403);
  EXPECT_EQ(role.code(), QStringLiteral("42501"));
  const HttpResult key = http_->send(
      "POST", "/rest/v1/permissoes_grupo", operatorToken_,
      QStringLiteral(R"({"grupo_id":"%1","permissao_chave":"*"})").arg(kBalcao).toUtf8());
  EXPECT_EQ(key.status, 403);
  const HttpResult own = http_->send(
      "PATCH", "/rest/v1/admin_profiles?user_id=eq.a0000000-0000-4000-8000-000000000001",
      operatorToken_, R"({"telefone":"11999990001"})");
  EXPECT_EQ(own.status, 204);
  // The count confirms the refused grant wrote no row.
  EXPECT_EQ(sql(QStringLiteral("select count(*) from permissoes_grupo where grupo_id = '%1' and "
                               "permissao_chave = '*'")
                    .arg(kBalcao)),
            QStringLiteral("0"));
}

TEST_F(SecurityTest, AnonymousCallersReadOnlyTheTenantDirectory) {
  // Every base table of public, one name per line of the query's output; more than 40 guards
  // against a short or empty list making the loop check nothing.
  const QStringList tables =
      sql(QStringLiteral(
              "select table_name from information_schema.tables where table_schema = 'public' "
              "and table_type = 'BASE TABLE' order by 1"))
          .split(QLatin1Char('\n'));
  ASSERT_GT(tables.size(), 40);
  for (const QString &table : tables) {
    // No token is passed, so each request is anonymous; only tenants may answer 200, every other
    // table must be 401 with code 42501.
    const HttpResult result = http_->send("GET", "/rest/v1/" + table.toUtf8() + "?select=*");
    if (table == QLatin1String("tenants")) {
      EXPECT_EQ(result.status, 200);
      continue;
    }
    EXPECT_EQ(result.status, 401) << table.toStdString() << ": " << result.body.constData();
    EXPECT_EQ(result.code(), QStringLiteral("42501")) << table.toStdString();
  }
  // The function is callable anonymously but returns an empty array even for the operator's user
  // id.
  const HttpResult profile = http_->rpc("get_admin_profile_by_user_id",
                                        {{"p_user_id", "a0000000-0000-4000-8000-000000000001"}});
  EXPECT_EQ(profile.status, 200);
  EXPECT_EQ(profile.json().array().size(), 0);
}

TEST_F(SecurityTest, EveryTableHasRowLevelSecurityAndALoginWithoutProfileSeesNoTenantRows) {
  // Lists any public ordinary table with row security switched off; the expected result is empty,
  // meaning no such table.
  EXPECT_EQ(sql(QStringLiteral(
                "select string_agg(relname, ',') from pg_class c join pg_namespace n on n.oid = "
                "c.relnamespace "
                "where n.nspname = 'public' and c.relkind = 'r' and not c.relrowsecurity")),
            QString());
  // The customer login has no admin profile: each staff table reads 200 with zero rows rather than
  // an error.
  const QByteArray customer = http_->signIn(QStringLiteral("cliente@parquedemo.com.br"));
  ASSERT_FALSE(customer.isEmpty());
  for (const QByteArray table :
       {"tipos_ingresso", "admin_profiles", "grupos_usuario", "whitelabel_config", "usuarios"}) {
    const HttpResult result = http_->send("GET", "/rest/v1/" + table + "?select=*", customer);
    EXPECT_EQ(result.status, 200) << table.constData();
    EXPECT_EQ(result.json().array().size(), 0) << table.constData();
  }
  // The staff login for the suspended tenant gets no rows of that tenant's groups, even when
  // filtering on its id.
  const QByteArray suspended = http_->signIn(QStringLiteral("operador@parquesuspenso.com.br"));
  EXPECT_EQ(
      http_
          ->send("GET", "/rest/v1/grupos_usuario?select=id&tenant_id=eq." + kSuspended.toUtf8(),
                 suspended)
          .json()
          .array()
          .size(),
      0);
}

TEST_F(SecurityTest, ExpiredTamperedAndUnsignedTokensAre401) {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // Three forged tokens: one correctly signed with the real secret but expired ten seconds ago,
  // one carrying the operator token's header and signature around a new service_role payload, and
  // one declaring alg none with an empty signature.
  const QJsonObject operatorClaims{{"role", "authenticated"},
                                   {"sub", "a0000000-0000-4000-8000-000000000001"}};
  QJsonObject expiredClaims = operatorClaims;
  expiredClaims.insert("exp", double(now - 10));
  const QByteArray expired = backend::Jwt::sign(expiredClaims, secret());
  const QList<QByteArray> parts = operatorToken_.split('.');
  const auto base64 = [](const QByteArray &json) {
    return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  const QByteArray tampered =
      parts[0] + '.' + base64(R"({"role":"service_role"})") + '.' + parts[2];
  const QByteArray unsigned_ =
      base64(R"({"alg":"none"})") + '.' + base64(R"({"role":"service_role"})") + '.';

  const struct {
    const char *what;
    QByteArray token;
    const char *code;
  } cases[] = {{"expired", expired, "PGRST303"},
               {"tampered", tampered, "PGRST301"},
               {"unsigned", unsigned_, "PGRST301"}};
  // Each token must get 401 with its own code on REST and 401 on the edge function; the auth user
  // endpoint must answer anything but 200.
  for (const auto &c : cases) {
    const HttpResult rest = http_->send("GET", "/rest/v1/tipos_ingresso?select=id", c.token);
    EXPECT_EQ(rest.status, 401) << c.what;
    EXPECT_EQ(rest.code(), QString::fromLatin1(c.code)) << c.what;
    EXPECT_EQ(http_->send("POST", "/functions/v1/sync-bitrix24", c.token, "{}").status, 401)
        << c.what;
    EXPECT_NE(http_->send("GET", "/auth/v1/user", c.token).status, 200) << c.what;
  }
}

}  // namespace
}  // namespace velatto::testing
