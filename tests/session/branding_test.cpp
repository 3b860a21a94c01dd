/*
 * Checks how Branding picks its storage key, reads the active white-label row for a tenant, merges
 * it over the defaults, and caches it in local storage with its write time. It also checks when a
 * cached copy is used instead of a read. BrandingFixture wires a Branding to a BackendHarness
 * whose transport answers every request with the fixture's current reply, so each case sets that
 * reply, and optionally a pre-aged cache entry, before calling load. Reads are counted by request
 * path, which is how the cases tell a cache hit from a network read.
 */
#include "app/session/branding.h"
#include "app/session/branding_defaults.h"
#include "backend_harness.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QUrlQuery>

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::session;
using namespace velatto::testing;

namespace {

const QString kPath = QStringLiteral("/rest/v1/whitelabel_config");
const QString kTenant = QStringLiteral("6f1c2a1e-3b4d-4e5f-8a9b-0c1d2e3f4a5b");
// The cached configuration lives under this key and its write time under the same key plus "_at";
// the cases expect both entries to be present or absent together.
const QString kCacheKey = QStringLiteral("whitelabel_config:") + kTenant;

QString compact(const QJsonObject &object) {
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

struct BrandingFixture {
  BackendHarness h;
  Branding branding{h.access->sharedClient(), h.localStorage, h.clock};
  // Starts as an empty array, so a fixture that never calls serve() sees no row.
  HttpReply reply = jsonReply(200, "[]");

  BrandingFixture() {
    // The handler captures this and returns reply at call time, so assigning reply after
    // construction still changes what the next request gets.
    h.transport.setHandler([this](const HttpRequest &) { return reply; });
  }
  void serve(const QJsonObject &row) {
    reply = jsonReply(200, QJsonDocument(QJsonArray{row}).toJson(QJsonDocument::Compact));
  }
  // Stores the entry as if written ageMs before the harness clock's now. For example, with now N
  // and ageMs 600000, N-600000 is stored under key_at.
  void cache(const QString &key, const QJsonObject &config, qint64 ageMs) {
    h.localStorage.setItem(key, compact(config));
    h.localStorage.setItem(key + "_at", QString::number(h.clock.nowMs() - ageMs));
  }
  [[nodiscard]] int reads() const { return h.transport.countPath(kPath); }
};

BrandingKey tenantKey() {
  return BrandingKey{kTenant, QStringLiteral("parque-azul")};
}

}  // namespace

// Three keys in order of preference: with a tenant id the id is used, with only a slug the slug is
// used, and with neither the key falls back to master.
TEST(Branding, KeyPrefersTheProfileTenantThenTheTenantStateThenTheSlug) {
  EXPECT_EQ(tenantKey().cacheKey(), kCacheKey);
  EXPECT_EQ((BrandingKey{std::nullopt, "parque-azul"}).cacheKey(), "whitelabel_config:parque-azul");
  EXPECT_EQ(BrandingKey{}.cacheKey(), "whitelabel_config:master");
}

TEST(Branding, ARowIsMergedOverTheDefaultsShownAndCached) {
  BrandingFixture f;
  f.serve({{"tenant_id", kTenant},
           {"nome_empresa", "Parque Azul"},
           {"logo_url", QJsonValue()},
           {"whatsapp", "11 99999-0000"},
           {"cor_primaria", "200 80% 40%"}});
  QCoro::waitFor(f.branding.load(tenantKey()));

  ASSERT_EQ(f.reads(), 1);
  const QUrlQuery query(f.h.transport.toPath(kPath)[0].url);
  EXPECT_EQ(query.queryItemValue("ativo"), "eq.true");
  EXPECT_EQ(query.queryItemValue("tenant_id"), "eq." + kTenant);

  const auto &config = f.branding.config();
  EXPECT_EQ(config["nome_empresa"], "Parque Azul");
  // logo_url arrives as JSON null yet the default logo stays, so null fields do not replace
  // defaults.
  EXPECT_EQ(config["logo_url"], "/logo_colorida_svg.svg") << "a null field keeps the default";
  EXPECT_EQ(config["slogan"], "Sistema de Ingressos");
  EXPECT_EQ(config["whatsapp"], "11 99999-0000");
  EXPECT_EQ(f.h.localStorage.getItem(kCacheKey), compact(config));
  EXPECT_EQ(f.h.localStorage.getItem(kCacheKey + "_at"), QString::number(f.h.clock.nowMs()));

  const auto snapshot = f.branding.snapshot("/painel/vendas");
  // The primary color becomes a CSS variable. The whatsapp text "11 99999-0000" becomes a wa.me
  // link with digits only and a 55 prefix: 5511999990000.
  EXPECT_TRUE(snapshot["themeCss"].toString().contains("--primary: 200 80% 40%;"));
  EXPECT_EQ(snapshot["title"], "Velatto — Painel");
  EXPECT_EQ(snapshot["contacts"].toArray()[0].toObject()["url"], "https://wa.me/5511999990000");
  EXPECT_TRUE(snapshot["fontsHref"].isNull());
}

TEST(Branding, CacheRulesAndReadOutcomes) {
  const QJsonObject cachedConfig = mergeOverDefaults({{"nome_empresa", "Do cache"}});
  struct Case {
    const char *name;
    qint64 cacheAgeMs;  // negative: no cache
    HttpReply reply;
    int reads;
    QString nome;
    bool cacheKept;
    QString error;
  };
  const auto row = [](const char *nome) {
    return jsonReply(200, QJsonDocument(QJsonArray{QJsonObject{{"nome_empresa", nome}}})
                              .toJson(QJsonDocument::Compact));
  };
  // The first two rows bound freshness: 599999 ms old is served from cache with no read, while
  // 600000 ms reads again. Several rows clear both cache entries and fall back to defaults. An
  // empty result keeps what was loaded from cache. An error status keeps the cache and exposes the
  // body's message through error().
  const std::vector<Case> cases = {
      {"fresh cache: nothing read", 599'999, row("Lido"), 0, "Do cache", true, {}},
      {"stale cache: read again", 600'000, row("Lido"), 1, "Lido", true, {}},
      {"several rows (PGRST116) drop the cache",
       700'000,
       jsonReply(200, R"([{"nome_empresa":"A"},{"nome_empresa":"B"}])"),
       1,
       "Velatto",
       false,
       {}},
      {"no row for a known tenant keeps what is shown",
       700'000,
       jsonReply(200, "[]"),
       1,
       "Do cache",
       true,
       {}},
      {"no row and no cache for a known tenant: the defaults",
       -1,
       jsonReply(200, "[]"),
       1,
       "Velatto",
       false,
       {}},
      {"another error keeps the cached configuration", 700'000,
       jsonReply(500, R"({"code":"XX000","message":"falhou"})"), 1, "Do cache", true, "falhou"},
      {"another error without cache keeps the defaults", -1,
       jsonReply(500, R"({"code":"XX000","message":"falhou"})"), 1, "Velatto", false, "falhou"},
  };
  for (const auto &c : cases) {
    BrandingFixture f;
    // A negative age seeds no cache at all.
    if (c.cacheAgeMs >= 0) f.cache(kCacheKey, cachedConfig, c.cacheAgeMs);
    f.reply = c.reply;
    QCoro::waitFor(f.branding.load(tenantKey()));
    EXPECT_EQ(f.reads(), c.reads) << c.name;
    EXPECT_EQ(f.branding.config()["nome_empresa"].toString(), c.nome) << c.name;
    EXPECT_EQ(f.h.localStorage.getItem(kCacheKey).has_value(), c.cacheKept) << c.name;
    EXPECT_EQ(f.h.localStorage.getItem(kCacheKey + "_at").has_value(), c.cacheKept) << c.name;
    EXPECT_EQ(f.branding.error(), c.error) << c.name;
    EXPECT_FALSE(f.branding.loading()) << c.name;
  }
}

TEST(Branding, RefetchReadsEvenWithAFreshCache) {
  BrandingFixture f;
  f.cache(kCacheKey, mergeOverDefaults({{"nome_empresa", "Do cache"}}), 1'000);
  QCoro::waitFor(f.branding.load(tenantKey()));
  ASSERT_EQ(f.reads(), 0);
  f.serve({{"nome_empresa", "Novo"}});
  // refetch reuses the key of the previous load and reads even though the cache is fresh.
  QCoro::waitFor(f.branding.refetch());
  EXPECT_EQ(f.reads(), 1);
  EXPECT_EQ(f.branding.config()["nome_empresa"], "Novo");
}

TEST(Branding, WithoutTenantTheMasterKeyIsReadUnfiltered) {
  BrandingFixture f;
  // The cache is seeded under the tenant key, not the master key, so a keyless load must not pick
  // it up.
  f.cache(kCacheKey, mergeOverDefaults({{"nome_empresa", "Outro parque"}}), 1'000);
  QCoro::waitFor(f.branding.load(BrandingKey{}));
  ASSERT_EQ(f.reads(), 1);
  // Without a tenant id the query carries no tenant_id filter at all.
  EXPECT_FALSE(QUrlQuery(f.h.transport.toPath(kPath)[0].url).hasQueryItem("tenant_id"));
  EXPECT_EQ(f.branding.config(), brandingDefaults()) << "never another key's cached branding";
  // The empty master answer leaves the defaults in place and writes no cache entry.
  EXPECT_FALSE(f.h.localStorage.getItem("whitelabel_config:master").has_value());
}
