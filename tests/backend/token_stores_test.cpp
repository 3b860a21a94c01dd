/*
 * Checks the token stores and the configuration guard. StaffSessionStore keeps the session in
 * local storage and mirrors its access token in an admin cookie. CustomerTokenStore writes both
 * tokens as cookies and stores the clock skew taken from the access token. BackendAccess without a
 * URL or a key refuses both data and auth calls before anything reaches the transport.
 */
#include "backend_harness.h"

#include <gtest/gtest.h>

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::testing;

TEST(StaffSessionStore, SessionAndCookieTravelTogether) {
  BackendHarness h;
  auto &store = h.access->staffSessions();
  // fromJson sets expiresAt from expires_in and the given time in milliseconds.
  const auto session = StaffSession::fromJson(
      QJsonObject{{"access_token", "staff-access-1"},
                  {"refresh_token", "staff-refresh-1"},
                  {"expires_in", 3600},
                  {"token_type", "bearer"},
                  {"user", QJsonObject{{"id", "u1"}, {"email", "a@b.test"}}}},
      h.clock.nowMs());
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->expiresAt, h.nowS() + 3600);
  store.save(*session);

  const auto loaded = store.load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->userId(), "u1");
  // raw keeps the original JSON fields beyond the ones parsed out.
  EXPECT_EQ(loaded->raw.value("token_type").toString(), "bearer");
  const auto cookie = h.cookies.find("velatto-admin-auth");
  ASSERT_TRUE(cookie.has_value());
  EXPECT_EQ(cookie->value, "staff-access-1");
  EXPECT_EQ(cookie->path, "/");
  // The cookie lives for seven days (604800 s), whatever expires_in says.
  EXPECT_EQ(cookie->maxAgeSeconds, 604800);
  EXPECT_EQ(cookie->sameSite, platform::SameSite::Lax);
  EXPECT_TRUE(cookie->secure);
  EXPECT_TRUE(cookie->httpOnly);

  h.localStorage.setItem(StaffSessionStore::defaultSessionKey(kTestBackend), "{}");
  // The default key is "sb-", then the first label of the backend host, then "-auth-token".
  EXPECT_EQ(StaffSessionStore::defaultSessionKey("https://abcd.supabase.co"), "sb-abcd-auth-token");
  store.remove();
  store.removeDefaultSessionKey(kTestBackend);
  EXPECT_FALSE(store.load().has_value());
  EXPECT_FALSE(h.cookies.find("velatto-admin-auth").has_value());
  // Removing the cookie is written as a cookie with max age 0.
  EXPECT_EQ(h.cookies.writes().back().maxAgeSeconds, 0);
  EXPECT_TRUE(h.localStorage.keys().isEmpty());

  // A stored value that is not a session reads as none.
  h.localStorage.setItem("velatto-admin-session", "{broken");
  EXPECT_FALSE(store.load().has_value());
}

TEST(CustomerTokenStore, SavesCookiesAndSkewAndClearsEverything) {
  BackendHarness h;
  // On an insecure origin the cookies are written without the secure flag.
  h.page.setSecureOrigin(false);
  auto &store = h.access->customerTokens();
  const auto access = makeJwt({{"iat", h.nowS() - 7}, {"exp", h.nowS() + 900}});
  store.save(access, "customer-refresh-1");
  // The skew is iat minus now, 7 s behind, stored in milliseconds as text.
  EXPECT_EQ(h.localStorage.getItem("velatto_desvio_relogio_ms"), "-7000");
  // The access cookie's max age is exp minus now, 900 s here; the refresh cookie always gets seven
  // days.
  EXPECT_EQ(h.cookies.find("velatto_access_token")->maxAgeSeconds, 900);
  EXPECT_EQ(h.cookies.find("velatto_refresh_token")->maxAgeSeconds, 604800);
  EXPECT_FALSE(h.cookies.find("velatto_access_token")->secure);
  // serverNowMs applies the stored skew to the harness clock.
  EXPECT_EQ(store.serverNowMs(), h.clock.nowMs() - 7000);

  h.localStorage.setItem("velatto_user", "{}");
  h.localStorage.setItem("velatto_tenant", "{}");
  // clear also removes the user and tenant entries that the store did not write itself.
  store.clear();
  for (const auto *key :
       {"velatto_access_token", "velatto_refresh_token", "velatto_user", "velatto_tenant"})
    EXPECT_FALSE(h.localStorage.getItem(key).has_value()) << key;
  EXPECT_FALSE(h.cookies.find("velatto_access_token").has_value());
  EXPECT_FALSE(h.cookies.find("velatto_refresh_token").has_value());
}

// Each config leaves out only one of URL and key, and either gap alone is enough to refuse. Data
// calls fail with the code sem_configuracao, sign-in fails with the same message, and neither path
// reaches the transport.
TEST(BackendAccess, WithoutUrlOrKeyEveryBackendCallIsRefusedWithTheMessage) {
  for (const auto &[url, key] :
       std::vector<std::pair<QString, QString>>{{"", "k"}, {"http://x", ""}}) {
    platform::RuntimeConfig config = BackendHarness::defaultConfig();
    config.backendUrl = url;
    config.anonKey = key;
    BackendHarness h(config);
    EXPECT_FALSE(h.access->isConfigured());
    const auto read = QCoro::waitFor(h.access->sharedClient().rpc("get_maintenance_status"));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, "sem_configuracao");
    EXPECT_EQ(read.error().message, "Supabase URL and Key are required");
    const auto login = QCoro::waitFor(
        h.access->staffAuth().signInWithPassword("operador@parquedemo.com.br", "Demo@2026"));
    ASSERT_FALSE(login.has_value());
    EXPECT_EQ(login.error().message, "Supabase URL and Key are required");
    // Nothing went out to the backend; reports still have their own service.
    EXPECT_EQ(h.transport.countPath("/rest/v1/rpc/get_maintenance_status"), 0);
    EXPECT_EQ(h.transport.countPath("/auth/v1/token"), 0);
  }
}
