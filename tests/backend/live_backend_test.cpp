/*
 * Runs the backend layer against a local backend over the real network, through
 * LiveBackendFixture. It covers staff sign-in, refresh and sign-out, table reads and writes, audit
 * entries, edge functions with customer tokens, and error reports reaching the ingest. Each test
 * keeps its rows apart from other runs with a random marker. Results are checked both through the
 * layer and with direct sql queries on the database. SetUp records the status of each delivered
 * report envelope, which the report test waits on.
 */
#include "demo_accounts.h"
#include "live_backend_fixture.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QUuid>

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::testing;

namespace {

using demo::kCustomer;
using demo::kNewPasswordUser;
using demo::kOperator;
using demo::kOperatorId;
using demo::kPassword;
using demo::kTenantId;

// Takes the first 12 hex digits of a random UUID in Id128 form (no braces or dashes), upper-cased,
// so the rows, tags and user agent of one run can be told apart from those of earlier runs.
QString uniqueMarker() {
  return QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper();
}

// The whole layer against the local backend of the `backend` fixture, over the real network.
class LiveBackend : public LiveBackendFixture {
 protected:
  // Reports are sent to the backend here so their deliveries can be observed. If connecting marked
  // the test skipped, setup stops before touching the harness.
  void SetUp() override {
    connectToBackend(QStringLiteral("VelattoTest/") + uniqueMarker(), ErrorReports::SentToBackend);
    if (IsSkipped()) return;
    QObject::connect(&harness->access->errorReporter(), &ErrorReporter::envelopeDelivered,
                     [this](int status) { deliveries.push_back(status); });
  }

  // Waits until `count` envelopes have been answered (a safety cap keeps a broken ingest from
  // hanging the run; it is not a speed requirement).
  void waitForDeliveries(size_t count) {
    // Polls every 20 ms for up to 20 seconds. On timeout it returns quietly, and the caller's size
    // assertion reports the shortfall.
    const auto giveUpAt = QDateTime::currentMSecsSinceEpoch() + 20000;
    while (deliveries.size() < count && QDateTime::currentMSecsSinceEpoch() < giveUpAt)
      QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(20)));
  }

  // Blocks on the coroutine. On failure it records a non-fatal failure with the backend message
  // and returns a default StaffSession, so the test can carry on.
  StaffSession signIn(const QString &email = kOperator) {
    const auto session = QCoro::waitFor(access().staffAuth().signInWithPassword(email, kPassword));
    EXPECT_TRUE(session.has_value()) << (session ? "" : session.error().message.toStdString());
    return session.value_or(StaffSession{});
  }

  // Statuses of answered envelopes in delivery order, filled by the signal connected in SetUp.
  std::vector<int> deliveries;
};

}  // namespace

// A wrong password comes back as a typed error carrying the auth service's code and message. As
// checked further down, it files no report.
TEST_F(LiveBackend, StaffSignInRefreshProfileAndSignOut) {
  const auto wrong = QCoro::waitFor(access().staffAuth().signInWithPassword(kOperator, "errada"));
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().code, "invalid_credentials");
  EXPECT_EQ(wrong.error().message, "Invalid login credentials");

  const auto session = signIn();
  EXPECT_EQ(session.userId(), kOperatorId);
  // Signing in also writes the access token into the velatto-admin-auth cookie.
  EXPECT_EQ(harness->cookies.find("velatto-admin-auth")->value, session.accessToken);

  // The profile read of the staff login, with its aliased embed.
  harness->page.setPath("/painel/vendas");
  // The embed tenants:tenant_id(...) places the joined tenant row under the key tenants, which is
  // where the slug is read from. maybeOne yields an optional inside the expected result, hence the
  // two checks.
  const auto profile = QCoro::waitFor(access().staffClient().maybeOne(
      TableQuery::from("admin_profiles")
          .select("id,user_id,tenant_id,email,nome,role,avatar_url,telefone,ativo,ultimo_login,"
                  "created_at,crm_user_id,crm_user_email,crm_vinculado_em,"
                  "tenants:tenant_id(id,nome,slug,bloqueado)")
          .eq("user_id", session.userId())));
  ASSERT_TRUE(profile.has_value()) << profile.error().message.toStdString();
  ASSERT_TRUE(profile->has_value());
  EXPECT_EQ((**profile)["tenants"].toObject()["slug"].toString(), "parque-demo");

  // Refresh rotates the refresh token and stores the new session, so load() returns the refreshed
  // access token.
  const auto refreshed = QCoro::waitFor(access().staffAuth().refreshSession());
  ASSERT_TRUE(refreshed.has_value()) << refreshed.error().message.toStdString();
  EXPECT_NE(refreshed->refreshToken, session.refreshToken);
  EXPECT_EQ(access().staffSessions().load()->accessToken, refreshed->accessToken);
  const auto user = QCoro::waitFor(access().staffAuth().currentUser());
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ((*user)["email"].toString(), kOperator);

  // Nothing so far was a failure worth a report (a wrong password is a business refusal).
  EXPECT_TRUE(harness->reports.empty());
  // Sign-out clears both the stored session and the cookie.
  EXPECT_TRUE(QCoro::waitFor(access().staffAuth().signOut()).has_value());
  EXPECT_FALSE(access().staffSessions().load().has_value());
  EXPECT_FALSE(harness->cookies.find("velatto-admin-auth").has_value());
  // The signed-out session cannot be refreshed any more.
  access().staffSessions().save(*refreshed);
  // Saving the refreshed session back puts a revoked refresh token into storage. This refresh
  // therefore fails at the server, not for lack of a stored session.
  EXPECT_FALSE(QCoro::waitFor(access().staffAuth().refreshSession()).has_value());
}

// Runs as a signed-in operator through the shared client. Every coupon code carries the marker, so
// the test only touches, counts and deletes its own rows.
TEST_F(LiveBackend, TableReadsWritesAndCounts) {
  signIn();
  harness->page.setPath("/painel/vendas");
  auto &client = access().sharedClient();

  // one() requires exactly one row, so a missing row is an error with code PGRST116. maybeOne
  // turns the same empty result into an empty optional.
  const auto tenant = QCoro::waitFor(client.one(
      TableQuery::from("tenants").select("*").eq("slug", "parque-demo").eq("ativo", true)));
  ASSERT_TRUE(tenant.has_value()) << tenant.error().message.toStdString();
  EXPECT_EQ((*tenant)["id"].toString(), kTenantId);
  const auto missing =
      QCoro::waitFor(client.one(TableQuery::from("tenants").eq("slug", "nao-existe")));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, "PGRST116");
  EXPECT_FALSE(QCoro::waitFor(client.maybeOne(TableQuery::from("tenants").eq("slug", "nao-existe")))
                   ->has_value());

  const auto marker = uniqueMarker();
  // The trailing true makes the insert return the written rows, which one() and rows() then read.
  const auto first = QCoro::waitFor(client.one(TableQuery::from("cupons").insert(
      QJsonObject{{"tenant_id", kTenantId}, {"codigo", "A" + marker}, {"valor", 10}}, true)));
  ASSERT_TRUE(first.has_value()) << first.error().message.toStdString();
  const auto bulk = QCoro::waitFor(client.rows(TableQuery::from("cupons").insert(
      QJsonArray{QJsonObject{{"tenant_id", kTenantId}, {"codigo", "C" + marker}, {"valor", 5}},
                 QJsonObject{{"tenant_id", kTenantId}, {"codigo", "B" + marker}, {"valor", 7}}},
      true)));
  ASSERT_TRUE(bulk.has_value()) << bulk.error().message.toStdString();
  ASSERT_EQ(bulk->size(), 2);
  EXPECT_EQ((*bulk)[0].toObject()["codigo"].toString(), "C" + marker);  // in the order sent

  // Reusing code A hits the unique key, which gives code 23505 and HTTP status 409.
  const auto duplicate = QCoro::waitFor(client.run(TableQuery::from("cupons").insert(
      QJsonObject{{"tenant_id", kTenantId}, {"codigo", "A" + marker}, {"valor", 1}})));
  ASSERT_FALSE(duplicate.has_value());
  EXPECT_EQ(duplicate.error().code, "23505");
  EXPECT_EQ(duplicate.error().status, 409);

  // OrGroup joins its conditions with or, so anyOf(ours) matches exactly the three coupons of this
  // run.
  const auto ours =
      OrGroup().eq("codigo", "A" + marker).eq("codigo", "B" + marker).eq("codigo", "C" + marker);
  EXPECT_EQ(QCoro::waitFor(client.count(TableQuery::from("cupons").anyOf(ours))), 3);
  EXPECT_TRUE(QCoro::waitFor(client.run(TableQuery::from("cupons")
                                            .update(QJsonObject{{"valor", 12.5}})
                                            .eq("codigo", "A" + marker)))
                  .has_value());
  // The leading * in ilike matches codes that end in the marker. gte 7 keeps B (7) and A (now
  // 12.5) and drops C (5). Ordering by codigo puts A first, which is why row 0 holds 12.5.
  const auto updated = QCoro::waitFor(client.rows(TableQuery::from("cupons")
                                                      .select("codigo,valor")
                                                      .ilike("codigo", "*" + marker)
                                                      .gte("valor", 7)
                                                      .order("codigo")));
  ASSERT_TRUE(updated.has_value());
  ASSERT_EQ(updated->size(), 2);
  EXPECT_EQ((*updated)[0].toObject()["valor"].toDouble(), 12.5);
  EXPECT_TRUE(
      QCoro::waitFor(client.run(TableQuery::from("cupons").remove().anyOf(ours))).has_value());
  EXPECT_EQ(QCoro::waitFor(client.count(TableQuery::from("cupons").anyOf(ours))), 0);
  // The run as a whole, including the duplicate-key refusal above, must have filed no report.
  EXPECT_TRUE(harness->reports.empty());
}

// Writes one anonymous audit entry before login and one operational error after it, then reads
// both back from audit_logs by the marker stored in metadata.
TEST_F(LiveBackend, AuditEntriesThroughLogAudit) {
  const auto marker = uniqueMarker();
  // Before login: the shared client carries the anonymous key.
  harness->page.setPath("/login");
  // The anonymous shared client may call get_maintenance_status before any login.
  EXPECT_TRUE(QCoro::waitFor(access().sharedClient().rpc("get_maintenance_status")).has_value());
  QCoro::waitFor(access().logger().logSuccess({.module = "testes",
                                               .action = "create",
                                               .description = "Entrada anonima " + marker,
                                               .tenantId = kTenantId,
                                               .metadata = {{"marcador", marker}}}));

  const auto session = signIn();
  harness->page.setPath("/painel/vendas");
  BackendError refusal;
  refusal.code = "23505";
  refusal.message = "duplicate key";
  QCoro::waitFor(access().logger().logOperationalError({.module = "pedidos",
                                                        .description = "Falha " + marker,
                                                        .error = refusal,
                                                        .userId = session.userId(),
                                                        .tenantId = kTenantId,
                                                        .metadata = {{"marcador", marker}},
                                                        .entityType = "pedido",
                                                        .entityId = "P-" + marker}));

  // The query returns rows as pipe-separated columns, with '-' standing for a null user or tenant.
  // Ordering by created_at and then description fixes the order of the two rows.
  const auto rows =
      sql(QStringLiteral(
              "select coalesce(user_id::text, '-'), coalesce(tenant_id::text, '-'), action, "
              "module, description, "
              "severity, user_agent, entity_id, metadata->>'severity', "
              "metadata->'error'->'details'->>'code' "
              "from audit_logs where metadata->>'marcador' = '%1' order by created_at, description")
              .arg(marker));
  const auto lines = rows.split('\n');
  ASSERT_EQ(lines.size(), 2) << rows.toStdString();
  const auto ua = access().config().userAgent;
  // The anonymous entry is stored with neither user nor tenant, with severity info in both the
  // column and the metadata, and with no entity and no error code.
  EXPECT_EQ(lines[0], "-|-|create|testes|Entrada anonima " + marker + "|info|" + ua + "||info|");
  // The signed-in error gets the operator and the tenant, the [ERRO] prefix on its description,
  // error severity, the entity id, and the backend code under the metadata error details.
  EXPECT_EQ(lines[1], kOperatorId + "|" + kTenantId + "|error|pedidos|[ERRO] Falha " + marker +
                          "|error|" + ua + "|P-" + marker + "|error|23505");
}

// Edge-function calls need a bearer token. The staff user who must change password exercises
// validation; then a customer login made by hand through the transport is refreshed through the
// layer.
TEST_F(LiveBackend, EdgeFunctionsAndCustomerTokens) {
  // Without any token nothing is sent.
  const auto anonymous = QCoro::waitFor(access().edgeFunctions().post(
      "auth-force-change-password", QJsonObject{{"novaSenha", "x"}, {"confirmarSenha", "x"}}));
  EXPECT_EQ(anonymous.errorText(), "Não autenticado");

  signIn(kNewPasswordUser);
  const auto mismatch = QCoro::waitFor(access().edgeFunctions().post(
      "auth-force-change-password",
      QJsonObject{{"novaSenha", "Nova@12345"}, {"confirmarSenha", "Outra@12345"}}));
  EXPECT_EQ(mismatch.errorText(), "As senhas não coincidem");
  EXPECT_EQ(mismatch.status, 400);
  // The refused change leaves the deve_trocar_senha flag true, which the database prints as 't'.
  EXPECT_EQ(
      sql("select deve_trocar_senha from admin_profiles where email = '" + kNewPasswordUser + "'"),
      "t");
  (void)QCoro::waitFor(access().staffAuth().signOut());

  // A customer login of the web shop, refreshed through `auth-refresh`.
  HttpRequest login;
  // Signs the customer in directly against the auth endpoint with the anonymous key, outside the
  // access layer, to get a token pair for customerTokens.
  login.method = "POST";
  login.url = QUrl(server.url + "/auth/v1/token?grant_type=password");
  login.setHeader("apikey", server.anonKey.toUtf8());
  login.setHeader("Content-Type", "application/json");
  login.body = QJsonDocument(QJsonObject{{"email", kCustomer}, {"password", kPassword}}).toJson();
  const auto reply = QCoro::waitFor(transport.send(login));
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  const auto tokens = QJsonDocument::fromJson(reply.body).object();
  access().customerTokens().save(tokens["access_token"].toString(),
                                 tokens["refresh_token"].toString());
  // refresh() reports success and rotates the stored refresh token.
  EXPECT_TRUE(QCoro::waitFor(access().customerRefresher().refresh()));
  EXPECT_NE(access().customerTokens().refreshToken(), tokens["refresh_token"].toString());

  // The customer token then carries the shop's requests.
  harness->page.setPath("/loja");
  harness->transport.clear();
  const auto fresh = access().customerTokens().accessToken();
  // On the /loja path, with customer tokens stored and the staff session signed out, the selector
  // picks the customer source and the freshly refreshed access token.
  const auto choice = QCoro::waitFor(access().tokenSelector().select());
  EXPECT_EQ(choice.source, BearerChoice::Source::Customer);
  EXPECT_EQ(choice.bearer, fresh);
}

// Drives three failures, each expected to file one report: an anonymous insert refused by
// row-level security, a call to a function that does not exist, and a captured error whose text
// holds the staff access token and the password.
TEST_F(LiveBackend, ReportsReachTheIngestWithoutSecrets) {
  const auto session = signIn();
  const auto marker = uniqueMarker();
  // Every event of this run carries the marker, so the test finds its own reports.
  access().errorReporter().setTag("execucao", marker);
  harness->page.setPath("/login");
  // Removing the staff session makes the following insert anonymous, so row-level security refuses
  // it.
  access().staffSessions().remove();

  // An anonymous write refused by row-level security, a failing call, and a captured error that
  // carries the staff token and the password in its text.
  (void)QCoro::waitFor(access().sharedClient().run(TableQuery::from("cupons").insert(
      QJsonObject{{"tenant_id", kTenantId}, {"codigo", "R" + marker}, {"valor", 1}})));
  (void)QCoro::waitFor(access().sharedClient().rpc("funcao_inexistente"));
  access().logger().captureError(
      QStringLiteral("falha com token %1 e senha=%2").arg(session.accessToken, kPassword),
      {.module = "testes", .action = "captura", .fingerprint = {"testes", marker}});
  // On mismatch, the console text is printed to show what the request layer logged.
  ASSERT_EQ(harness->reports.size(), 3u) << harness->console.joined().toStdString();
  // Reports are counted locally first and delivered to the ingest asynchronously. The test
  // therefore waits for three answers and expects each one to be 200.
  waitForDeliveries(3);
  ASSERT_EQ(deliveries.size(), 3u);
  for (const int status : deliveries) EXPECT_EQ(status, 200);

  // Reads the stored events back by the run tag, one event per line of text.
  const auto stored = sql(QStringLiteral("select event::text from devtools.error_reports "
                                         "where event->'tags'->>'execucao' = '%1' order by id")
                              .arg(marker));
  const auto events = stored.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(events.size(), 3) << stored.toStdString();
  // Report names follow the failure: rls_negado_POST_cupons for the refused insert, and
  // postgrest_404_funcao_inexistente for the unknown function, in the postgrest_<status>_<segment>
  // shape of the failure rules.
  EXPECT_TRUE(stored.contains("rls_negado_POST_cupons"));
  EXPECT_TRUE(stored.contains("postgrest_404_funcao_inexistente"));
  EXPECT_TRUE(stored.contains(R"("environment": "desktop")"));
  EXPECT_TRUE(stored.contains(R"("release": "velatto-desktop@0.1.0")"));
  // Neither session token nor the password may appear in any stored event.
  for (const auto &secret : {session.accessToken, session.refreshToken, kPassword})
    EXPECT_FALSE(stored.contains(secret)) << secret.toStdString();
  // The audit log must not hold the access token either. The comparison is on the count text, so
  // "0" means no row matched.
  EXPECT_FALSE(sql("select count(*) from audit_logs where metadata::text like '%" +
                   session.accessToken + "%'") != "0");
}
