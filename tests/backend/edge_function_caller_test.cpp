/*
 * Tests the edge function caller through a harness with a fake transport, local storage and clock.
 * The cases cover: no request without a token; the staff token in both auth headers beside the
 * anon key; error text taken from the reply body; one refresh and retry after a 401 for a customer
 * token; a failed refresh clearing the customer login and calling the expiry handler once; and a
 * token with more than 30 seconds left used just after a refresh attempt.
 */
#include "backend_harness.h"

#include <gtest/gtest.h>

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::testing;

TEST(EdgeFunctionCaller, WithoutATokenNothingIsSent) {
  BackendHarness h;
  const auto result = QCoro::waitFor(h.access->edgeFunctions().post(
      "auth-force-change-password", QJsonObject{{"novaSenha", "Nova12345"}}));
  EXPECT_EQ(result.errorText(), "Não autenticado");
  EXPECT_EQ(result.status, 401);
  // The caller answers 401 itself and records no request.
  EXPECT_TRUE(h.transport.requests().empty());
}

TEST(EdgeFunctionCaller, SendsTheStaffTokenInBothHeaders) {
  BackendHarness h;
  h.storeStaffSession("staff-token-valid", h.nowS() + 3600);
  h.transport.setHandler([](const HttpRequest &) { return jsonReply(200, R"({"success":true})"); });
  const auto result = QCoro::waitFor(h.access->edgeFunctions().post(
      "auth-force-change-password", QJsonObject{{"novaSenha", "A"}, {"confirmarSenha", "A"}},
      EdgeCallOptions{.headers = {{"X-Trace", "1"}}}));
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.data.toObject().value("success"), true);
  ASSERT_EQ(h.transport.requests().size(), 1u);
  const auto &request = h.transport.requests()[0];
  // A bare function name is appended to the backend's /functions/v1/ path.
  EXPECT_EQ(request.url.toString(), kTestBackend + "/functions/v1/auth-force-change-password");
  EXPECT_EQ(request.header("X-Auth-Token"), "staff-token-valid");
  EXPECT_EQ(request.header("Authorization"), "Bearer staff-token-valid");
  EXPECT_EQ(request.header("apikey"), BackendHarness::anonKey().toUtf8());
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("X-Trace"), "1");
  // The keys come out sorted, confirmarSenha before novaSenha, because QJsonObject keeps its keys
  // in order.
  EXPECT_EQ(request.body, R"({"confirmarSenha":"A","novaSenha":"A"})");

  // Without requireAuth the anonymous key is the bearer and no identity goes along; a full address
  // is used as given.
  h.transport.clear();
  (void)QCoro::waitFor(h.access->edgeFunctions().get("https://elsewhere.test/fn",
                                                     EdgeCallOptions{.requireAuth = false}));
  EXPECT_EQ(h.transport.requests()[0].url.toString(), "https://elsewhere.test/fn");
  // bearerOf reads the token from the Authorization header; here it is the anon key.
  EXPECT_EQ(BackendHarness::bearerOf(h.transport.requests()[0]), BackendHarness::anonKey());
  EXPECT_FALSE(h.transport.requests()[0].header("X-Auth-Token").has_value());
}

TEST(EdgeFunctionCaller, ErrorTextComesFromTheBody) {
  struct Case {
    const char *name;
    HttpReply reply;
    QString error;
    int status;
  };
  HttpReply offline;
  offline.transportError = "Connection refused";
  HttpReply html;
  html.status = 502;
  html.body = "<html><body>Bad gateway</body></html>";
  // The cases show the order: the "error" field first, even when "details" is present, then
  // "details", then "Erro <status>". A transport failure gives "Erro de rede" with status 0.
  const Case cases[] = {
      {"error field", jsonReply(400, R"({"error":"Senha fraca","details":"x"})"), "Senha fraca",
       400},
      {"details field", jsonReply(422, R"({"details":"Campo obrigatório"})"), "Campo obrigatório",
       422},
      {"neither", jsonReply(500, R"({"ok":false})"), "Erro 500", 500},
      {"HTML page", html, "Erro 502", 502},
      {"no answer", offline, "Erro de rede", 0},
  };
  for (const auto &c : cases) {
    // Each case gets a fresh harness, so nothing from the previous reply carries over.
    BackendHarness h;
    h.storeStaffSession("staff-token-valid", h.nowS() + 3600);
    // Captures c by reference; the handler runs inside waitFor, while c is still alive.
    h.transport.setHandler([&](const HttpRequest &) { return c.reply; });
    const auto result = QCoro::waitFor(h.access->edgeFunctions().post("f", QJsonObject{}));
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.errorText(), c.error) << c.name;
    EXPECT_EQ(result.status, c.status) << c.name;
  }
}

TEST(EdgeFunctionCaller, CustomerTokenIsRefreshedAfterA401AndTheCallRepeatedOnce) {
  BackendHarness h;
  const auto old = tokenExpiringAt(h.nowS() + 3600);
  const auto fresh = tokenExpiringAt(h.nowS() + 7200);
  h.localStorage.setItem("velatto_access_token", old);
  h.localStorage.setItem("velatto_refresh_token", "customer-refresh-1");
  h.transport.setHandler([&](const HttpRequest &request) {
    // The fake backend answers the refresh endpoint with a new pair and refuses only the old
    // token. The repeated call to f succeeds only if it carries the fresh token.
    if (request.url.path() == "/functions/v1/auth-refresh")
      return jsonReply(200, QJsonDocument(QJsonObject{{"success", true},
                                                      {"accessToken", fresh},
                                                      {"refreshToken", "customer-refresh-2"}})
                                .toJson());
    if (request.header("X-Auth-Token") == old.toUtf8())
      return jsonReply(401, R"({"error":"expirado"})");
    return jsonReply(200, R"({"ok":1})");
  });
  const auto result = QCoro::waitFor(h.access->edgeFunctions().post("f", QJsonObject{}));
  EXPECT_TRUE(result.ok());
  // Exactly two calls to f: the refused one and the single retry.
  EXPECT_EQ(h.transport.countPath("/functions/v1/f"), 2);
  EXPECT_EQ(h.transport.toPath("/functions/v1/f")[1].header("X-Auth-Token"), fresh.toUtf8());
}

TEST(EdgeFunctionCaller, FailedRefreshEndsTheCustomerLoginAndCallsTheHandlerOnce) {
  BackendHarness h;
  int expired = 0;
  h.access->edgeFunctions().setSessionExpiredHandler([&] { ++expired; });
  h.transport.setHandler(
      [](const HttpRequest &) { return jsonReply(401, R"({"error":"expirado"})"); });
  for (int i = 0; i < 2; ++i) {
    // A token close to its end, and the backend refuses every refresh.
    h.localStorage.setItem("velatto_access_token", tokenExpiringAt(h.nowS() + 45));
    h.localStorage.setItem("velatto_refresh_token", "customer-refresh-1");
    const auto result = QCoro::waitFor(h.access->edgeFunctions().post("f", QJsonObject{}));
    EXPECT_EQ(result.errorText(), "Não autenticado");
    EXPECT_FALSE(h.localStorage.getItem("velatto_access_token").has_value());
    // The clock moves 6 seconds between rounds; the handler count still ends at 1 after both
    // rounds.
    h.clock.advance(std::chrono::seconds(6));
  }
  EXPECT_EQ(expired, 1);
  // No round ever reaches f, since each stops at the failed refresh.
  EXPECT_EQ(h.transport.countPath("/functions/v1/f"), 0);
}

TEST(EdgeFunctionCaller, JustAfterARefreshAttemptATokenWithMoreThan30SecondsIsUsed) {
  BackendHarness h;
  h.localStorage.setItem("velatto_access_token", tokenExpiringAt(h.nowS() + 45));
  h.localStorage.setItem("velatto_refresh_token", "customer-refresh-1");
  h.transport.setHandler([](const HttpRequest &request) {
    // Only the refresh endpoint fails, with 503; every other call succeeds.
    if (request.url.path() == "/functions/v1/auth-refresh") return jsonReply(503, "{}");
    return jsonReply(200, "{}");
  });
  // The shared client's refresh attempt fails, but the token is still usable there.
  (void)QCoro::waitFor(h.access->customerRefresher().refresh());
  const auto result = QCoro::waitFor(
      h.access->edgeFunctions().post("f", QJsonObject{}, EdgeCallOptions{.forceJwt = true}));
  EXPECT_TRUE(result.ok());
  // A single refresh request in total: the direct one above, with no second one from the call to
  // f.
  EXPECT_EQ(h.transport.countPath("/functions/v1/auth-refresh"), 1);
}
