/*
 * Unit tests of StaffLogin over a BackendHarness whose fake transport answers by URL path, so each
 * case chooses what the profile table, the profile database function and the token endpoint
 * return. They cover the profile load and its fallback to the function, what sign-out clears and
 * where it navigates, and whether a stored session survives a failed refresh at restore. Each case
 * builds its own harness, so request counts and stored keys never carry over between cases.
 */
#include "app/session/staff_login.h"
#include "backend_harness.h"

#include <gtest/gtest.h>
#include <QCoroTask>

// Loading the signed-in member's profile: the table read gives up after 5 s, and a time-out,
// a network failure, a refused read or no row asks the database function instead. Signing out:
// what it forgets and where it goes. Restoring at start: what a refused refresh forgets.

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::session;
using namespace velatto::testing;

namespace {

// The same profile in the two shapes the backend returns, with different ids so a test can tell
// which source produced the result.
const QByteArray kRestRow =
    R"([{"id":"p-rest","user_id":"u1","tenant_id":"t1","role":"admin_tenant","ativo":true,)"
    R"("tenants":{"id":"t1","nome":"Parque","slug":"parque","bloqueado":false}}])";
const QByteArray kFunctionRow =
    R"([{"id":"p-rpc","user_id":"u1","tenant_id":"t1","role":"admin_tenant","ativo":true,)"
    R"("tenant_nome":"Parque","tenant_slug":"parque","tenant_bloqueado":false}])";

// A reply with timedOut set and a transport error text, the way the transport reports a request
// that ran past its time limit.
HttpReply timedOut() {
  HttpReply reply;
  reply.timedOut = true;
  reply.transportError = QStringLiteral("tempo esgotado");
  return reply;
}

}  // namespace

TEST(ProfileLoad, TheTableReadAndItsFallback) {
  struct Case {
    const char *name;
    HttpReply table;
    HttpReply function;
    QString profileId;  // empty: no profile
    bool error;
    int functionCalls;
  };
  // functionCalls counts the calls to the database function: only the case where the table answers
  // skips it. Only a failed function call becomes an error. When both sources return no row, the
  // load succeeds with no profile.
  const QList<Case> cases{
      {"the table answers", jsonReply(200, kRestRow), jsonReply(200, "[]"), "p-rest", false, 0},
      {"time-out", timedOut(), jsonReply(200, kFunctionRow), "p-rpc", false, 1},
      {"no row", jsonReply(200, "[]"), jsonReply(200, kFunctionRow), "p-rpc", false, 1},
      {"refused read", jsonReply(500, R"({"message":"boom"})"), jsonReply(200, kFunctionRow),
       "p-rpc", false, 1},
      {"nobody anywhere", jsonReply(200, "[]"), jsonReply(200, "[]"), {}, false, 1},
      {"the function fails too", timedOut(), jsonReply(500, R"({"message":"boom"})"), {}, true, 1},
  };
  for (const auto &c : cases) {
    BackendHarness h;
    h.transport.setHandler([&c](const HttpRequest &request) {
      if (request.url.path() == "/rest/v1/admin_profiles") return c.table;
      if (request.url.path() == "/rest/v1/rpc/get_admin_profile_by_user_id") return c.function;
      return jsonReply(200, "[]");
    });
    StaffLogin login(*h.access, h.localStorage, h.clock);
    const auto loaded = QCoro::waitFor(login.loadProfile(QStringLiteral("u1"), false));
    const auto reads = h.transport.toPath("/rest/v1/admin_profiles");
    // The table is read exactly once in every case, with kProfileTimeout as its time limit, so a
    // time-out is not retried.
    ASSERT_EQ(reads.size(), 1u) << c.name;
    EXPECT_EQ(reads.front().timeout, StaffLogin::kProfileTimeout) << c.name;
    EXPECT_EQ(h.transport.countPath("/rest/v1/rpc/get_admin_profile_by_user_id"), c.functionCalls)
        << c.name;
    // The outer result fails only on error. The inner optional is empty when no row was found
    // anywhere.
    EXPECT_EQ(!loaded.has_value(), c.error) << c.name;
    if (loaded) {
      EXPECT_EQ(loaded->has_value() ? (*loaded)->id : QString(), c.profileId) << c.name;
    }
  }
}

TEST(SignOut, ForgetsTheParkTheImpersonationAndGoesToTheLoginPage) {
  BackendHarness h;
  // Every request, the sign-out call included, gets 204 with an empty body.
  h.transport.setHandler([](const HttpRequest &) { return jsonReply(204, ""); });
  h.localStorage.setItem(StaffLogin::kUserTenantKey, QStringLiteral("t1"));
  h.localStorage.setItem(StaffLogin::kTenantCacheKey, QStringLiteral("{\"id\":\"t1\"}"));
  h.localStorage.setItem(
      StaffLogin::kImpersonationKey,
      QStringLiteral(R"({"tenantId":"t2","tenantName":"Azul","tenantSlug":"azul"})"));
  // An unrelated key, present to show that sign-out removes only its own three keys.
  h.localStorage.setItem(QStringLiteral("outra-chave"), QStringLiteral("fica"));
  StaffLogin login(*h.access, h.localStorage, h.clock);
  QStringList events;
  QObject::connect(&h.events, &platform::WindowEventBus::raised,
                   [&events](const QString &name) { events << name; });
  QStringList paths;
  QObject::connect(&login, &StaffLogin::navigationRequested,
                   [&paths](const QString &path) { paths << path; });
  QCoro::waitFor(login.signOut());
  EXPECT_FALSE(login.isAuthenticated());
  EXPECT_FALSE(login.isImpersonating());
  for (const auto &key :
       {StaffLogin::kUserTenantKey, StaffLogin::kTenantCacheKey, StaffLogin::kImpersonationKey})
    EXPECT_FALSE(h.localStorage.getItem(key).has_value()) << key.toStdString();
  EXPECT_EQ(h.localStorage.getItem(QStringLiteral("outra-chave")), QStringLiteral("fica"));
  // Sign-out raises the tenant-changed window event exactly once and asks for /login exactly once.
  EXPECT_EQ(events, QStringList{platform::WindowEventBus::kTenantChanged});
  EXPECT_EQ(paths, QStringList{QStringLiteral("/login")});
}

TEST(SessionRestore, ARefusedRefreshForgetsTheSessionAndANetworkFailureKeepsIt) {
  struct Case {
    const char *name;
    HttpReply refresh;
    bool authenticated;
    bool stored;
  };
  // A default-constructed HttpReply stands for a request that got no answer at all.
  HttpReply offline;  // no answer at all
  const QList<Case> cases{
      {"refresh token refused",
       jsonReply(400, R"({"error_code":"refresh_token_not_found",)"
                      R"("msg":"Invalid Refresh Token: Refresh Token Not Found"})"),
       false, false},
      {"no network", offline, true, true},
  };
  for (const auto &c : cases) {
    BackendHarness h;
    // The stored session expired 60 s ago, so restore must refresh it before reading the profile.
    h.storeStaffSession(QStringLiteral("staff-old"), h.nowS() - 60);  // expired: refreshed first
    h.transport.setHandler([&c](const HttpRequest &request) {
      if (request.url.path() == "/auth/v1/token") return c.refresh;
      if (request.url.path() == "/rest/v1/admin_profiles") return jsonReply(200, kRestRow);
      return jsonReply(200, "[]");
    });
    StaffLogin login(*h.access, h.localStorage, h.clock);
    QCoro::waitFor(login.restore());
    // A 400 refusal of the refresh token drops the session both in memory and under
    // velatto-admin-session. An unanswered refresh keeps both, so losing the network does not sign
    // the member out. loading ends false either way.
    EXPECT_FALSE(login.loading()) << c.name;
    EXPECT_EQ(login.isAuthenticated(), c.authenticated) << c.name;
    EXPECT_EQ(h.localStorage.getItem(QStringLiteral("velatto-admin-session")).has_value(), c.stored)
        << c.name;
  }
}
