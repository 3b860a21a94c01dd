/*
 * Drives StaffAuth against the harness transport, cookies and local storage. It checks that
 * password sign-in stores the session and mirrors its access token in a cookie, that refused
 * credentials come back as an error without a report, and that the session is refreshed on its own
 * once 90 s or less remain. A refused refresh ends the session while network or server failures
 * keep it, and a local sign-out clears everything even when the backend says no.
 */
#include "backend_harness.h"

#include <gtest/gtest.h>

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::testing;

namespace {

// Returns a 200 reply shaped like a token-endpoint session; expiresIn defaults to one hour.
HttpReply sessionReply(const QString &access, const QString &refresh, qint64 expiresIn = 3600) {
  return jsonReply(200, QJsonDocument(QJsonObject{{"access_token", access},
                                                  {"refresh_token", refresh},
                                                  {"token_type", "bearer"},
                                                  {"expires_in", expiresIn},
                                                  {"user", QJsonObject{{"id", "user-1"}}}})
                            .toJson());
}

}  // namespace

TEST(StaffAuth, PasswordSignInStoresTheSessionAndItsCookie) {
  BackendHarness h;
  h.transport.setHandler([](const HttpRequest &) { return sessionReply("staff-a1", "staff-r1"); });
  int signedIn = 0;
  QObject::connect(&h.access->staffAuth(), &StaffAuth::signedIn, [&] { ++signedIn; });
  const auto session =
      QCoro::waitFor(h.access->staffAuth().signInWithPassword("ana@parque.test", "segredo-123"));
  ASSERT_TRUE(session.has_value());
  // expiresAt is the harness time in seconds plus expires_in, 3600 here.
  EXPECT_EQ(session->expiresAt, h.nowS() + 3600);
  EXPECT_EQ(signedIn, 1);
  EXPECT_EQ(h.access->staffSessions().load()->accessToken, "staff-a1");
  EXPECT_EQ(h.cookies.find("velatto-admin-auth")->value, "staff-a1");

  const auto &request = h.transport.requests().at(0);
  EXPECT_EQ(request.url.toString(), kTestBackend + "/auth/v1/token?grant_type=password");
  EXPECT_EQ(request.body, R"({"email":"ana@parque.test","password":"segredo-123"})");
  // No session exists yet, so sign-in authenticates with the anonymous key.
  EXPECT_EQ(BackendHarness::bearerOf(request), BackendHarness::anonKey());

  // The anti-bot token travels only when there is one.
  (void)QCoro::waitFor(h.access->staffAuth().signInWithPassword("a@b.c", "x", "captcha-1"));
  EXPECT_TRUE(h.transport.requests().at(1).body.contains(
      R"("gotrue_meta_security":{"captcha_token":"captcha-1"})"));
}

// A 400 reply gives an error carrying the server's msg and status, stores no session and files no
// report.
TEST(StaffAuth, WrongPasswordIsAnUnreportedError) {
  BackendHarness h;
  h.transport.setHandler([](const HttpRequest &) {
    return jsonReply(
        400,
        R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})");
  });
  const auto result = QCoro::waitFor(h.access->staffAuth().signInWithPassword("a@b.c", "errada"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Invalid login credentials");
  EXPECT_EQ(result.error().status, 400);
  EXPECT_FALSE(h.access->staffSessions().load().has_value());
  EXPECT_TRUE(h.reports.empty());
}

// The session ends 150 s from now. The refresh starts when the clock moves, without any call, once
// 90 s or less remain: 120 s left sends nothing, 90 s left sends one request.
TEST(StaffAuth, SessionIsRefreshedAutomaticallyBeforeItEnds) {
  BackendHarness h;
  h.storeStaffSession("staff-a1", h.nowS() + 150, "staff-r1");
  h.transport.setHandler([](const HttpRequest &) { return sessionReply("staff-a2", "staff-r2"); });
  int refreshed = 0;
  QObject::connect(&h.access->staffAuth(), &StaffAuth::tokenRefreshed, [&] { ++refreshed; });
  h.clock.advance(std::chrono::seconds(30));  // 120 s left: nothing yet
  EXPECT_TRUE(h.transport.requests().empty());
  h.clock.advance(std::chrono::seconds(30));  // 90 s left: refreshed
  ASSERT_EQ(h.transport.requests().size(), 1u);
  // The refresh goes to the token endpoint with grant_type=refresh_token and the stored refresh
  // token as its body.
  EXPECT_EQ(h.transport.requests()[0].url.query(), "grant_type=refresh_token");
  EXPECT_EQ(h.transport.requests()[0].body, R"({"refresh_token":"staff-r1"})");
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(h.access->staffSessions().load()->refreshToken, "staff-r2");
}

// A 400 with refresh_token_not_found deletes the session and emits signedOut. A transport error or
// a 503 keeps the stored session and emits nothing. In all three cases currentSession returns no
// session.
TEST(StaffAuth, RefusedRefreshEndsTheSessionButANetworkFailureKeepsIt) {
  struct Case {
    const char *name;
    HttpReply reply;
    bool sessionKept;
  };
  HttpReply offline;
  offline.transportError = "Network unreachable";
  const Case cases[] = {
      {"refresh token refused",
       jsonReply(
           400,
           R"({"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})"),
       false},
      {"no connection", offline, true},
      {"server failure", jsonReply(503, "{}"), true},
  };
  for (const auto &c : cases) {
    BackendHarness h;
    // Only 30 s remain, inside the 90 s window, so currentSession must try a refresh before it
    // answers.
    h.storeStaffSession("staff-a1", h.nowS() + 30, "staff-r1");
    h.transport.setHandler([&](const HttpRequest &) { return c.reply; });
    int signedOut = 0;
    QObject::connect(&h.access->staffAuth(), &StaffAuth::signedOut, [&] { ++signedOut; });
    // Within 90 s of its end the current session is refreshed first.
    const auto current = QCoro::waitFor(h.access->staffAuth().currentSession());
    EXPECT_FALSE(current.has_value()) << c.name;
    EXPECT_EQ(h.access->staffSessions().load().has_value(), c.sessionKept) << c.name;
    EXPECT_EQ(signedOut, c.sessionKept ? 0 : 1) << c.name;
  }
}

// Sign-out calls logout with scope=local and the session's own access token. Even with a 404 reply
// it returns the error and still clears every local storage key, including the default session
// key, expires the cookie with max age 0 and files no report.
TEST(StaffAuth, LocalSignOutAlwaysClearsTheSession) {
  BackendHarness h;
  h.storeStaffSession("staff-a1", h.nowS() + 3600);
  h.localStorage.setItem(StaffSessionStore::defaultSessionKey(kTestBackend), "{}");
  h.transport.setHandler([](const HttpRequest &) {
    return jsonReply(404, R"({"error_code":"session_not_found","msg":"Session not found"})");
  });
  const auto result = QCoro::waitFor(h.access->staffAuth().signOut());
  EXPECT_FALSE(result.has_value());
  const auto &request = h.transport.requests().at(0);
  EXPECT_EQ(request.url.toString(), kTestBackend + "/auth/v1/logout?scope=local");
  EXPECT_EQ(BackendHarness::bearerOf(request), "staff-a1");
  EXPECT_TRUE(h.localStorage.keys().isEmpty());
  EXPECT_EQ(h.cookies.writes().back().maxAgeSeconds, 0);
  EXPECT_TRUE(h.reports.empty());
}
