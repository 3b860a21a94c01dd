/*
 * Tests TenantState, which turns the current page address into one tenant row. It derives an
 * identifier, answers from a row cached in local storage when that row is usable, matching and
 * recent, and otherwise reads the tenants table. It then stores the row and publishes it to the
 * page and to a snapshot. The fixture wires TenantState to a BackendHarness and a cookie map
 * through Ports, and the fake transport serves whatever row `served` holds. Tests drive it through
 * start and through its triggers: routeChanged, userTenantIdChanged and the tenant-changed window
 * event.
 */
#include "app/session/tenant_state.h"
#include "backend_harness.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QUrlQuery>

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::session;
using namespace velatto::testing;

namespace {

const QString kTenantsPath = QStringLiteral("/rest/v1/tenants");
const QString kAzulId = QStringLiteral("6f1c2a1e-3b4d-4e5f-8a9b-0c1d2e3f4a5b");

// A tenant row in the table's shape; the defaults for bloqueado and ativo describe a usable
// tenant.
QJsonObject azulRow(bool bloqueado = false, bool ativo = true) {
  return QJsonObject{{"id", kAzulId},
                     {"slug", "parque-azul"},
                     {"nome", "Parque Azul"},
                     {"ativo", ativo},
                     {"bloqueado", bloqueado},
                     {"plano", "padrao"},
                     {"bloqueio_mensagem", QJsonValue()}};
}

QByteArray json(const QJsonObject &object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

struct TenantFixture {
  BackendHarness h;
  // Cookies seen through the cookies port; a name missing from the map reads as nullopt.
  QHash<QString, QString> cookies;
  std::unique_ptr<TenantState> state;
  QJsonObject served = azulRow();

  TenantFixture() {
    // The handler reads served at each request, so a test may change served after construction and
    // the next read returns the new row.
    h.transport.setHandler([this](const HttpRequest &) { return jsonReply(200, json(served)); });
    state = std::make_unique<TenantState>(TenantState::Ports{
        .client = h.access->sharedClient(),
        .localStorage = h.localStorage,
        .clock = h.clock,
        .page = h.page,
        .events = h.events,
        .cookies = [this](const QString &name) -> std::optional<QString> {
          if (!cookies.contains(name)) return std::nullopt;
          return cookies.value(name);
        },
    });
  }

  // Writes a row and its store time under the keys TenantState caches to, with the time set ageMs
  // before the fake clock's current time.
  void cache(const QJsonObject &row, qint64 ageMs) {
    h.localStorage.setItem("velatto_tenant", QString::fromUtf8(json(row)));
    h.localStorage.setItem("velatto_tenant_at", QString::number(h.clock.nowMs() - ageMs));
  }
  [[nodiscard]] int reads() const { return h.transport.countPath(kTenantsPath); }
  [[nodiscard]] QUrlQuery lastQuery() const {
    return QUrlQuery(h.transport.toPath(kTenantsPath).back().url);
  }
};

}  // namespace

TEST(TenantState, WithoutIdentifierThereIsNoTenantAndNothingIsRead) {
  TenantFixture f;
  f.h.page.setPath("/painel/vendas");
  f.cookies.insert("tenant_slug", "parque-azul");  // a cookie alone names nothing
  QCoro::waitFor(f.state->start());
  // With no tenant named, start reads nothing, ends ready with no error, and leaves the page's
  // tenant id empty.
  EXPECT_EQ(f.reads(), 0);
  EXPECT_FALSE(f.state->tenant().has_value());
  EXPECT_TRUE(f.state->isReady());
  EXPECT_TRUE(f.state->error().isEmpty());
  EXPECT_TRUE(f.h.page.tenantId().isEmpty());
}

TEST(TenantState, CachedRowIsUsedOnlyWhenUsableMatchingAndFresh) {
  struct Case {
    const char *name;
    QJsonObject cached;
    qint64 ageMs;
    bool reads;
  };
  QJsonObject other = azulRow();
  other["id"] = "11111111-2222-4333-8444-555555555555";
  other["slug"] = "parque-verde";
  // The freshness limit is ten minutes: a row 599 999 ms old answers from the cache, while one 600
  // 000 ms old is read again. A suspended row, an inactive row, or a row of another tenant is read
  // again even at 1 s old.
  const std::vector<Case> cases = {
      {"fresh row of the tenant", azulRow(), 599'999, false},
      {"row stored ten minutes ago", azulRow(), 600'000, true},
      {"suspended row", azulRow(true), 1'000, true},
      {"inactive row", azulRow(false, false), 1'000, true},
      {"row of another tenant", other, 1'000, true},
  };
  for (const auto &c : cases) {
    TenantFixture f;
    f.h.page.setPath("/painel?tenant=parque-azul");
    f.cache(c.cached, c.ageMs);
    f.served = azulRow();
    // served carries a different name, so the name shown tells whether the cache or the read
    // answered.
    f.served["nome"] = "Parque Azul (lido)";
    QCoro::waitFor(f.state->start());
    EXPECT_EQ(f.reads(), c.reads ? 1 : 0) << c.name;
    ASSERT_TRUE(f.state->tenant().has_value()) << c.name;
    EXPECT_EQ(f.state->tenant()->nome, c.reads ? "Parque Azul (lido)" : "Parque Azul") << c.name;
    EXPECT_EQ(f.h.page.tenantId(), kAzulId) << c.name;
  }
}

TEST(TenantState, AStaleCachedRowIsShownWhileTheReadRuns) {
  TenantFixture f;
  // With deferred set, the test looks at the state between start returning its task and the task
  // being awaited. The 700 000 ms old row is already shown and loading stays false.
  f.h.transport.deferred = true;
  f.h.page.setPath("/painel?tenant=parque-azul");
  f.cache(azulRow(), 700'000);
  auto task = f.state->start();
  ASSERT_TRUE(f.state->tenant().has_value());
  EXPECT_FALSE(f.state->loading());
  QCoro::waitFor(std::move(task));
  EXPECT_EQ(f.reads(), 1);
}

TEST(TenantState, ReadsOneActiveRowByDomainIdOrSlug) {
  struct Case {
    const char *path;
    std::optional<QString> cookie;
    const char *column;
    QString value;
  };
  // Each read asks for all columns of an active row, with an eq. filter on the column the
  // identifier chose. A tenant_slug cookie replaces the identifier taken from the address.
  const std::vector<Case> cases = {
      {"/painel?tenant=parque-azul", std::nullopt, "slug", "parque-azul"},
      {"/painel?tenant=domain:www.parque.com.br", std::nullopt, "dominio_personalizado",
       "www.parque.com.br"},
      {"/painel?tenant=id:6f1c2a1e-3b4d-4e5f-8a9b-0c1d2e3f4a5b", std::nullopt, "id", kAzulId},
      {"/painel?tenant=6f1c2a1e-3b4d-4e5f-8a9b-0c1d2e3f4a5b", std::nullopt, "id", kAzulId},
      // The cookie overrides whatever the address names.
      {"/painel?tenant=parque-verde", QStringLiteral("parque-azul"), "slug", "parque-azul"},
  };
  for (const auto &c : cases) {
    TenantFixture f;
    f.h.page.setPath(QString::fromUtf8(c.path));
    if (c.cookie) f.cookies.insert("tenant_slug", *c.cookie);
    QCoro::waitFor(f.state->start());
    ASSERT_EQ(f.reads(), 1) << c.path;
    const auto query = f.lastQuery();
    EXPECT_EQ(query.queryItemValue("select"), "*") << c.path;
    EXPECT_EQ(query.queryItemValue("ativo"), "eq.true") << c.path;
    // FullyDecoded compares the value as sent rather than in its percent-encoded form.
    EXPECT_EQ(query.queryItemValue(QString::fromUtf8(c.column), QUrl::FullyDecoded),
              "eq." + c.value)
        << c.path;
  }
}

TEST(TenantState, ASuccessfulReadIsStoredAndPublished) {
  TenantFixture f;
  f.h.page.setPath("/painel?tenant=parque-azul");
  QCoro::waitFor(f.state->start());
  // On success the row is cached with the clock's current time, and its id goes to user_tenant_id
  // and to the page. The snapshot carries the id, isReady true and a null error.
  const auto stored = QJsonDocument::fromJson(f.h.localStorage.getItem("velatto_tenant")->toUtf8());
  EXPECT_EQ(stored.object(), azulRow());
  EXPECT_EQ(f.h.localStorage.getItem("velatto_tenant_at"), QString::number(f.h.clock.nowMs()));
  EXPECT_EQ(f.h.localStorage.getItem("user_tenant_id"), kAzulId);
  EXPECT_EQ(f.h.page.tenantId(), kAzulId);
  EXPECT_EQ(f.state->tenantSlug(), "parque-azul");
  const auto snapshot = f.state->snapshot();
  EXPECT_EQ(snapshot["tenantId"], kAzulId);
  EXPECT_EQ(snapshot["isReady"], true);
  EXPECT_TRUE(snapshot["error"].isNull());
}

TEST(TenantState, AFailedReadLeavesNoTenantWithTheErrorText) {
  struct Case {
    const char *name;
    const char *path;
    HttpReply reply;
    QString error;
    int reads;
  };
  // A PGRST116 reply, meaning no row, becomes the fixed text Empresa não encontrada; any other
  // error keeps the backend's message. An id: value that is no UUID fails the same way without any
  // read.
  const std::vector<Case> cases = {
      {"no row", "/painel?tenant=parque-azul",
       jsonReply(
           406,
           R"({"code":"PGRST116","message":"JSON object requested, multiple (or no) rows returned","details":"The result contains 0 rows"})"),
       "Empresa não encontrada", 1},
      {"another error keeps its message", "/painel?tenant=parque-azul",
       jsonReply(500, R"({"code":"XX000","message":"banco fora do ar"})"), "banco fora do ar", 1},
      {"an id that is no UUID is never asked for", "/painel?tenant=id:abc", jsonReply(200, "{}"),
       "Empresa não encontrada", 0},
  };
  for (const auto &c : cases) {
    TenantFixture f;
    f.h.page.setPath(QString::fromUtf8(c.path));
    // A leftover page tenant id, set so the test shows that a failure clears it.
    f.h.page.setTenantId("antigo");
    f.h.transport.setHandler([&c](const HttpRequest &) { return c.reply; });
    QCoro::waitFor(f.state->start());
    EXPECT_EQ(f.reads(), c.reads) << c.name;
    EXPECT_FALSE(f.state->tenant().has_value()) << c.name;
    EXPECT_EQ(f.state->error(), c.error) << c.name;
    EXPECT_FALSE(f.state->loading()) << c.name;
    EXPECT_TRUE(f.h.page.tenantId().isEmpty()) << c.name;
    EXPECT_FALSE(f.h.localStorage.getItem("velatto_tenant").has_value()) << c.name;
  }
}

TEST(TenantState, LoadsAgainOnItsTriggers) {
  TenantFixture f;
  f.h.page.setPath("/painel?tenant=parque-azul");
  QCoro::waitFor(f.state->start());
  ASSERT_EQ(f.reads(), 1);

  // The same tenant in the address, or a fresh cache: nothing to do.
  f.state->routeChanged();
  f.h.events.raise(platform::WindowEventBus::kTenantChanged);
  EXPECT_EQ(f.reads(), 1) << "fresh cache answers tenant-changed";

  // Another tenant named in the address.
  f.served = azulRow();
  f.served["id"] = "11111111-2222-4333-8444-555555555555";
  f.served["slug"] = "parque-verde";
  f.h.page.setPath("/painel?tenant=parque-verde");
  f.state->routeChanged();
  // The triggers return nothing to await, so a short sleep lets the event loop finish the read
  // they started.
  QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(1)));
  EXPECT_EQ(f.reads(), 2);
  EXPECT_EQ(f.state->tenantSlug(), "parque-verde");

  // "user_tenant_id" changed by someone else, not by the tenant's own write.
  f.state->userTenantIdChanged();
  EXPECT_EQ(f.reads(), 2);
  f.h.page.setPath("/painel");
  f.h.localStorage.setItem("user_tenant_id", kAzulId);
  f.served = azulRow();
  f.state->userTenantIdChanged();
  QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(1)));
  EXPECT_EQ(f.reads(), 3);
  EXPECT_EQ(f.state->tenantId(), kAzulId);

  // tenant-changed after a sign-out that removed the stored tenant.
  f.h.localStorage.removeItem("user_tenant_id");
  f.h.events.raise(platform::WindowEventBus::kTenantChanged);
  QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(1)));
  EXPECT_FALSE(f.state->tenant().has_value());
  EXPECT_TRUE(f.h.page.tenantId().isEmpty());
}
