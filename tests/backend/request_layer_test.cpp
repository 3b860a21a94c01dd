/*
 * Exercises the backend request layer inside BackendHarness (bearer choice, token refresh, 401
 * handling, failure reporting, batching and paging) against its scripted transport. Each test
 * seeds localStorage, staff sessions, page path or tenant, and installs a handler that maps each
 * HttpRequest to a reply. It then runs a client call through QCoro::waitFor and inspects the
 * recorded requests, stored items, raised events, console lines and reports. Tests that set
 * transport.deferred start two calls before awaiting either and expect them to share one refresh.
 * Throttles and waits advance only through h.clock.
 */
#include "backend_harness.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QUrlQuery>

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::testing;

namespace {

const QString kTablePath = QStringLiteral("/rest/v1/t");
const QString kCustomerRefreshPath = QStringLiteral("/functions/v1/auth-refresh");
const QString kStaffTokenPath = QStringLiteral("/auth/v1/token");

// Reply in the customer refresh shape: a success flag plus new access and refresh tokens.
HttpReply refreshedCustomerTokens(const QString &access) {
  return jsonReply(200, QJsonDocument(QJsonObject{{"success", true},
                                                  {"accessToken", access},
                                                  {"refreshToken", "customer-refresh-2"}})
                            .toJson());
}

// Both tasks are created before either is awaited, so both requests are out together; only their
// success flags are returned.
QCoro::Task<std::pair<bool, bool>> twoAtOnce(BackendClient *client) {
  auto first = client->rows(TableQuery::from("t"));
  auto second = client->rows(TableQuery::from("t"));
  const auto a = co_await std::move(first);
  const auto b = co_await std::move(second);
  co_return std::make_pair(a.has_value(), b.has_value());
}

}  // namespace

TEST(TokenSelection, PicksTheBearerForEachSituation) {
  struct Case {
    const char *name;
    const char *path;
    std::function<void(BackendHarness &)> setup;
    std::function<QString(BackendHarness &)> expected;
  };
  const auto anon = [](BackendHarness &) { return BackendHarness::anonKey(); };
  // Customer token valid for an hour, role "authenticated", with a tenant_id claim.
  const auto customerFor = [](BackendHarness &h, const char *tenant) {
    return tokenExpiringAt(h.nowS() + 3600, "authenticated", {{"tenant_id", tenant}});
  };
  // Order of preference shown by the cases: a valid staff session wins on any path. A staff
  // session expired by one second on a staff route falls back to anon, even with a customer token
  // stored. A customer token is used only when its tenant matches the page's or the stored
  // user_tenant_id and its role is acceptable.
  const std::vector<Case> cases = {
      {"valid staff session on any route", "/",
       [](BackendHarness &h) { h.storeStaffSession("staff-token-valid", h.nowS() + 3600); },
       [](BackendHarness &) { return QStringLiteral("staff-token-valid"); }},
      {"staff session that ended a second ago, on a staff route", "/painel/vendas",
       [&](BackendHarness &h) {
         h.storeStaffSession("staff-token-old", h.nowS() - 1);
         h.localStorage.setItem("velatto_access_token", customerFor(h, "T1"));
       },
       anon},
      {"customer token of the current tenant", "/loja",
       [&](BackendHarness &h) {
         h.page.setTenantId("T1");
         h.localStorage.setItem("velatto_access_token", customerFor(h, "T1"));
       },
       [&](BackendHarness &h) { return h.localStorage.getItem("velatto_access_token").value(); }},
      {"customer token of another tenant (page global)", "/loja",
       [&](BackendHarness &h) {
         h.page.setTenantId("T1");
         h.localStorage.setItem("velatto_access_token", customerFor(h, "T2"));
         h.localStorage.setItem("velatto_refresh_token", "customer-refresh-1");
       },
       anon},
      {"customer token of another tenant (stored tenant id)", "/loja",
       [&](BackendHarness &h) {
         h.localStorage.setItem("user_tenant_id", "T1");
         h.localStorage.setItem("velatto_access_token", customerFor(h, "T2"));
       },
       anon},
      {"customer token with a role that is not acceptable", "/loja",
       [](BackendHarness &h) {
         h.localStorage.setItem("velatto_access_token", tokenExpiringAt(h.nowS() + 3600, "admin"));
       },
       anon},
  };
  for (const auto &c : cases) {
    BackendHarness h;
    h.page.setPath(QString::fromUtf8(c.path));
    // Every request gets an empty array, so only the chosen bearer varies between cases.
    h.transport.setHandler([](const HttpRequest &) { return jsonReply(200, "[]"); });
    c.setup(h);
    const auto result = QCoro::waitFor(h.access->sharedClient().rows(TableQuery::from("t")));
    EXPECT_TRUE(result.has_value()) << c.name;
    // Exactly one table request: no refresh or resend happened in any case.
    ASSERT_EQ(h.transport.countPath(kTablePath), 1) << c.name;
    EXPECT_EQ(BackendHarness::bearerOf(h.transport.toPath(kTablePath)[0]), c.expected(h)) << c.name;
    // The apikey header is the anon key whatever bearer was chosen.
    EXPECT_EQ(h.transport.toPath(kTablePath)[0].header("apikey"),
              BackendHarness::anonKey().toUtf8())
        << c.name;
  }
}

TEST(TokenSelection, ExpiredCustomerTokenIsRefreshedBeforeUse) {
  BackendHarness h;
  // Twenty seconds left is short enough that the test expects a refresh before the table request
  // goes out.
  h.localStorage.setItem("velatto_access_token", tokenExpiringAt(h.nowS() + 20));
  h.localStorage.setItem("velatto_refresh_token", "customer-refresh-1");
  // The refreshed token's iat is two seconds ahead of harness time; the stored clock skew becomes
  // iat minus now in ms, 2 s × 1000 = "2000".
  const auto fresh = tokenExpiringAt(h.nowS() + 3600, "authenticated", {{"iat", h.nowS() + 2}});
  h.transport.setHandler([&](const HttpRequest &request) {
    if (request.url.path() == kCustomerRefreshPath) return refreshedCustomerTokens(fresh);
    return jsonReply(200, "[]");
  });
  ASSERT_TRUE(QCoro::waitFor(h.access->sharedClient().rows(TableQuery::from("t"))).has_value());

  const auto refresh = h.transport.toPath(kCustomerRefreshPath);
  ASSERT_EQ(refresh.size(), 1u);
  // The refresh posts the stored refresh token and authenticates with the anon key, not the
  // expiring token.
  EXPECT_EQ(refresh[0].body, R"({"refreshToken":"customer-refresh-1"})");
  EXPECT_EQ(BackendHarness::bearerOf(refresh[0]), BackendHarness::anonKey());
  EXPECT_EQ(BackendHarness::bearerOf(h.transport.toPath(kTablePath)[0]), fresh);
  EXPECT_EQ(h.localStorage.getItem("velatto_refresh_token"), "customer-refresh-2");
  EXPECT_EQ(h.localStorage.getItem("velatto_desvio_relogio_ms"), "2000");
}

TEST(TokenSelection, CallerArrivingDuringARefreshWaitsForItThen100Ms) {
  BackendHarness h;
  h.localStorage.setItem("velatto_access_token", tokenExpiringAt(h.nowS() + 10));
  h.localStorage.setItem("velatto_refresh_token", "customer-refresh-1");
  const auto fresh = tokenExpiringAt(h.nowS() + 3600);
  h.transport.deferred = true;
  h.transport.setHandler([&](const HttpRequest &) { return refreshedCustomerTokens(fresh); });

  // The refresh starts first; the waiter's ensureFreshCustomerToken then begins while that refresh
  // is still pending.
  auto refresh = h.access->customerRefresher().refresh();
  std::optional<QString> token;
  bool done = false;
  auto waiter = [](QCoro::Task<std::optional<QString>> ensure, std::optional<QString> *out,
                   bool *finished) -> QCoro::Task<> {
    *out = co_await std::move(ensure);
    *finished = true;
  }(h.access->tokenSelector().ensureFreshCustomerToken(), &token, &done);

  // The refresh finishing is not enough: the waiter resolves only once 100 ms pass on the clock,
  // 99 ms leaving it pending. It reuses the same refresh, with no second call.
  EXPECT_TRUE(QCoro::waitFor(std::move(refresh)));
  EXPECT_FALSE(done);
  h.clock.advance(std::chrono::milliseconds(99));
  EXPECT_FALSE(done);
  h.clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(done);
  EXPECT_EQ(token, fresh);
  EXPECT_EQ(h.transport.countPath(kCustomerRefreshPath), 1);
}

TEST(CustomerRefresh, ThrottledToOneBackendCallPerFiveSeconds) {
  BackendHarness h;
  h.localStorage.setItem("velatto_refresh_token", "customer-refresh-1");
  h.transport.setHandler([&](const HttpRequest &) {
    return refreshedCustomerTokens(tokenExpiringAt(h.nowS() + 3600));
  });
  auto &refresher = h.access->customerRefresher();
  // The first refresh reaches the backend.
  EXPECT_TRUE(QCoro::waitFor(refresher.refresh()));
  // 4999 ms is still inside the five-second throttle window.
  h.clock.advance(std::chrono::milliseconds(4999));
  // Within the throttle the stored (fresh) token answers without a call.
  EXPECT_TRUE(QCoro::waitFor(refresher.refresh()));
  EXPECT_EQ(h.transport.countPath(kCustomerRefreshPath), 1);
  // At exactly 5000 ms a new backend call is allowed.
  h.clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(QCoro::waitFor(refresher.refresh()));
  EXPECT_EQ(h.transport.countPath(kCustomerRefreshPath), 2);

  // A refusal is a failure and leaves the tokens as they were.
  h.clock.advance(std::chrono::seconds(10));
  // A 200 reply with success false counts as a failed refresh.
  h.transport.setHandler([](const HttpRequest &) {
    return jsonReply(200, R"({"success":false,"error":"TOKEN_INVALIDO"})");
  });
  EXPECT_FALSE(QCoro::waitFor(refresher.refresh()));
}

TEST(Unauthorized, CustomerTokenIsRefreshedAndTheRequestResentOnce) {
  BackendHarness h;
  // The old token is valid for an hour, so only the handler's 401 triggers the refresh.
  const auto old = tokenExpiringAt(h.nowS() + 3600);
  const auto fresh = tokenExpiringAt(h.nowS() + 7200);
  h.localStorage.setItem("velatto_access_token", old);
  h.localStorage.setItem("velatto_refresh_token", "customer-refresh-1");
  h.transport.deferred = true;
  h.transport.setHandler([&](const HttpRequest &request) {
    if (request.url.path() == kCustomerRefreshPath) return refreshedCustomerTokens(fresh);
    if (BackendHarness::bearerOf(request) == old)
      return jsonReply(401, R"({"message":"JWT expired"})");
    return jsonReply(200, "[]");
  });

  // Both overlapping calls are refused, share one refresh and are each resent with the fresh
  // token.
  const auto [first, second] = QCoro::waitFor(twoAtOnce(&h.access->sharedClient()));
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_EQ(h.transport.countPath(kCustomerRefreshPath), 1);
  const auto table = h.transport.toPath(kTablePath);
  ASSERT_EQ(table.size(), 4u);  // two sent, each resent once
  // Entries 0 and 1 are the refused originals; 2 and 3 are the resends.
  EXPECT_EQ(BackendHarness::bearerOf(table[2]), fresh);
  EXPECT_EQ(BackendHarness::bearerOf(table[3]), fresh);
  // No session-expired event, since a replacement token was obtained.
  EXPECT_TRUE(h.raised.empty());
}

TEST(Unauthorized, StaffTokenIsRefreshedOnceForSimultaneousRefusals) {
  BackendHarness h;
  // Locally valid for an hour, but the handler rejects this token.
  h.storeStaffSession("staff-token-rejected", h.nowS() + 3600);
  h.transport.deferred = true;
  h.transport.setHandler([&](const HttpRequest &request) {
    if (request.url.path() == kStaffTokenPath)
      return jsonReply(200, QJsonDocument(QJsonObject{{"access_token", "staff-token-new"},
                                                      {"refresh_token", "staff-refresh-0002"},
                                                      {"expires_in", 3600}})
                                .toJson());
    if (BackendHarness::bearerOf(request) == "staff-token-rejected")
      return jsonReply(401, R"({"message":"JWT expired"})");
    return jsonReply(200, "[]");
  });

  const auto [first, second] = QCoro::waitFor(twoAtOnce(&h.access->sharedClient()));
  EXPECT_TRUE(first && second);
  // One call to the staff token endpoint serves both refused requests.
  EXPECT_EQ(h.transport.countPath(kStaffTokenPath), 1);
  EXPECT_EQ(h.transport.countPath(kTablePath), 4);
  EXPECT_EQ(h.access->staffSessions().load()->accessToken, "staff-token-new");
  // The session keeps its user through the refresh, and the cookie follows the new token.
  EXPECT_EQ(h.access->staffSessions().load()->userId(), "user-1");
  // The admin auth cookie is rewritten to the new access token.
  EXPECT_EQ(h.cookies.find("velatto-admin-auth")->value, "staff-token-new");
}

TEST(Unauthorized, NoReplacementEndsTheCustomerLogin) {
  BackendHarness h;
  h.localStorage.setItem("velatto_access_token", tokenExpiringAt(h.nowS() + 3600));
  h.localStorage.setItem("velatto_refresh_token", "customer-refresh-1");
  // A stored user record, seeded to check that the logout clears it.
  h.localStorage.setItem("velatto_user", "{}");
  h.transport.setHandler([](const HttpRequest &request) {
    // The refresh itself is refused with 401, so there is no replacement token.
    if (request.url.path() == kCustomerRefreshPath) return jsonReply(401, R"({"error":"expired"})");
    return jsonReply(401, R"({"message":"JWT expired"})");
  });
  const auto result = QCoro::waitFor(h.access->sharedClient().rows(TableQuery::from("t")));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().status, 401);
  // Without a replacement the table request is not resent.
  EXPECT_EQ(h.transport.countPath(kTablePath), 1);
  ASSERT_EQ(h.raised.size(), 1u);
  EXPECT_EQ(h.raised[0].first, "session-expired");
  EXPECT_EQ(h.raised[0].second.value("message").toString(),
            "Sua sessão expirou. Por favor, faça login novamente.");
  // All three customer session keys are removed from storage.
  for (const auto *key : {"velatto_access_token", "velatto_refresh_token", "velatto_user"})
    EXPECT_FALSE(h.localStorage.getItem(key).has_value()) << key;
  EXPECT_TRUE(h.reports.empty());  // 401 is tolerated
}

TEST(FailureReporting, RepeatedFailureIsReportedOnce) {
  BackendHarness h;
  h.transport.setHandler([](const HttpRequest &request) {
    if (request.url.path() == kTablePath)
      return jsonReply(500, R"({"code":"XX000","message":"connection reset"})");
    return jsonReply(200, "{}");
  });
  // Ten identical failures of the same call.
  for (int i = 0; i < 10; ++i)
    EXPECT_FALSE(QCoro::waitFor(h.access->sharedClient().rows(TableQuery::from("t"))).has_value());
  // One report for the ten failures, formatted "postgrest_<status>_<table>: <message>", with
  // module and status tags and method and path extras.
  ASSERT_EQ(h.reports.size(), 1u);
  const auto &report = h.reports[0];
  EXPECT_EQ(report.value("message").toObject().value("formatted").toString(),
            "postgrest_500_t: connection reset");
  EXPECT_EQ(report.value("level").toString(), "error");
  EXPECT_EQ(report.value("tags").toObject().value("module").toString(), "supabase-client");
  EXPECT_EQ(report.value("tags").toObject().value("status").toString(), "500");
  EXPECT_EQ(report.value("extra").toObject().value("method").toString(), "GET");
  EXPECT_EQ(report.value("extra").toObject().value("path").toString(), kTablePath);
  // The console also gets a single line for the ten failures.
  EXPECT_EQ(h.console.lines().size(), 1u);

  // A different failure of the same call is a new report; the staff client reports too.
  h.transport.setHandler([](const HttpRequest &request) {
    // Only the message differs from before, which is enough for a new report.
    if (request.url.path() == kTablePath) return jsonReply(500, R"({"message":"disk full"})");
    return jsonReply(200, "{}");
  });
  (void)QCoro::waitFor(h.access->staffClient().rows(TableQuery::from("t")));
  EXPECT_EQ(h.reports.size(), 2u);
}

TEST(FailureReporting, ExpectedRefusalsAreNotReported) {
  BackendHarness h;
  h.transport.setHandler([](const HttpRequest &request) {
    const auto path = request.url.path();
    // Three expected refusals: a P0001 raised by an RPC, an edge function code, and a 23505
    // conflict on a table.
    if (path.endsWith("decrementar_estoque"))
      return jsonReply(400, R"({"code":"P0001","message":"Estoque esgotado para 2025-01-02"})");
    if (path.endsWith("create-payment-link"))
      return jsonReply(400, R"({"error":"Cadastro incompleto","code":"CADASTRO_INCOMPLETO"})");
    if (path.endsWith("usuarios")) return jsonReply(409, R"({"code":"23505","message":"dup"})");
    return jsonReply(200, "{}");
  });
  auto &client = h.access->sharedClient();
  const auto refused = QCoro::waitFor(client.rpc("decrementar_estoque", {{"p_quantidade", 2}}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "P0001");
  EXPECT_EQ(refused.error().message, "Estoque esgotado para 2025-01-02");
  const auto link = QCoro::waitFor(client.invoke("create-payment-link", QJsonObject{}));
  ASSERT_FALSE(link.has_value());
  // The edge refusal keeps its parsed JSON body on the error.
  EXPECT_EQ(link.error().body.toObject().value("code").toString(), "CADASTRO_INCOMPLETO");
  EXPECT_FALSE(QCoro::waitFor(client.rows(TableQuery::from("usuarios"))).has_value());

  EXPECT_TRUE(h.reports.empty());
  // Only the RPC refusal is written to the console, as "[supabase <status>] <path> — <message>";
  // the other two leave no line.
  EXPECT_EQ(
      h.console.texts(),
      QStringList{
          "[supabase 400] /rest/v1/rpc/decrementar_estoque — Estoque esgotado para 2025-01-02"});
}

TEST(FailureReporting, RowLevelSecurityRefusalOfAWriteIsCaptured) {
  BackendHarness h;
  h.transport.setHandler([](const HttpRequest &request) {
    // A 401 carrying code 42501 answers both the insert and the read on this table.
    if (request.url.path() == "/rest/v1/pedidos")
      return jsonReply(
          401,
          R"({"code":"42501","message":"new row violates row-level security policy for table \"pedidos\"","hint":null,"details":null})");
    return jsonReply(200, "{}");
  });
  (void)QCoro::waitFor(
      h.access->sharedClient().run(TableQuery::from("pedidos").insert(QJsonObject{{"total", 1}})));
  // Reads refused the same way are not writes: nothing captured.
  (void)QCoro::waitFor(h.access->sharedClient().run(TableQuery::from("pedidos")));
  // Only the POST is captured; the GET refused the same way is not.
  ASSERT_EQ(h.reports.size(), 1u);
  const auto report = h.reports[0];
  // Message "rls_negado_<method>_<table>: <message>", and a fingerprint built from the same parts.
  EXPECT_EQ(
      report.value("message").toObject().value("formatted").toString(),
      "rls_negado_POST_pedidos: new row violates row-level security policy for table \"pedidos\"");
  EXPECT_EQ(report.value("fingerprint").toArray(),
            (QJsonArray{"supabase", "rls_negado", "POST", "pedidos"}));
  EXPECT_EQ(report.value("extra").toObject().value("endpoint").toString(), "/rest/v1/pedidos");
}

TEST(FailureReporting, DegradedEdgeRuntimeWarnsOncePerProcess) {
  BackendHarness h;
  h.transport.setHandler([](const HttpRequest &request) {
    // Every edge function answers 503 with the degraded-runtime code.
    if (request.url.path().startsWith("/functions/"))
      return jsonReply(503, R"({"code":"SUPABASE_EDGE_RUNTIME_SERVICE_DEGRADED"})");
    return jsonReply(200, "{}");
  });
  // Three calls across two function names still yield a single warning.
  for (const auto *name : {"a", "b", "a"})
    (void)QCoro::waitFor(h.access->sharedClient().invoke(QString::fromUtf8(name)));
  ASSERT_EQ(h.reports.size(), 1u);
  EXPECT_EQ(h.reports[0].value("level").toString(), "warning");
  EXPECT_EQ(h.reports[0].value("message").toObject().value("formatted").toString(),
            "Supabase: runtime das edges degradado");
}

TEST(BackendClient, ReadsByIdListsInBatchesAndLargeReadsInPages) {
  BackendHarness h;
  h.transport.setHandler([](const HttpRequest &request) {
    // Paged requests carry offset; id-list requests carry an in-list instead.
    const QUrlQuery query(request.url);
    QJsonArray rows;
    if (query.hasQueryItem("offset")) {
      // 2,500 rows in all, served a page at a time.
      const int offset = query.queryItemValue("offset").toInt();
      // Pages of up to 1000 out of 2500: offsets 0, 1000 and 2000 give 1000, 1000 and 500 rows,
      // and the short third page ends the paging.
      for (int i = offset; i < std::min(offset + 1000, 2500); ++i)
        rows.append(QJsonObject{{"n", i}});
    } else {
      // The decoded value looks like "in.(a,b,c)": mid(4, size - 5) drops the four-character
      // "in.(" and the closing ")".
      const auto list = query.queryItemValue("id", QUrl::FullyDecoded);
      for (const auto &id : list.mid(4, list.size() - 5).split(','))
        rows.append(QJsonObject{{"id", id}});
    }
    return jsonReply(200, QJsonDocument(rows).toJson());
  });
  QStringList ids;
  // 450 ids go out in three requests, so each request carries only part of the list and the
  // results are joined.
  for (int i = 0; i < 450; ++i) ids << QStringLiteral("id-%1").arg(i);
  const auto byIds = QCoro::waitFor(
      h.access->staffClient().rowsByIds(TableQuery::from("t").select("id"), "id", ids));
  ASSERT_TRUE(byIds.has_value());
  EXPECT_EQ(byIds->size(), 450);
  EXPECT_EQ(h.transport.countPath(kTablePath), 3);

  // Clears the recorded requests so the count below covers only the paged read.
  h.transport.clear();
  const auto all =
      QCoro::waitFor(h.access->staffClient().allRows(TableQuery::from("t").order("id")));
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->size(), 2500);
  EXPECT_EQ(all->last().toObject().value("n").toInt(), 2499);
  EXPECT_EQ(h.transport.countPath(kTablePath), 3);
}
