/*
 * Tests the three tenant_identifier helpers, which turn the address and the stored tenant into an
 * identifier string, turn that identifier into a lookup column and value, and check a cached
 * tenant row against a lookup. Together they carry a page address to one tenant row.
 */
#include "app/session/tenant_identifier.h"

#include <gtest/gtest.h>

using namespace velatto::session;

namespace {
const char *kUuid = "6f1c2a1e-3b4d-4e5f-8a9b-0c1d2e3f4a5b";
}

TEST(TenantIdentifier, ComesFromTheQueryParameterOrTheStoredTenantOnStaffRoutes) {
  struct Case {
    const char *url;
    std::optional<QString> stored;
    std::optional<QString> expected;
  };
  // A non-empty tenant query parameter wins. Otherwise a stored tenant is used only on routes
  // under /painel, and is turned into an id: identifier. Blank stored text and an empty parameter
  // name nothing.
  const std::vector<Case> cases = {
      {"velatto://app/painel/vendas?tenant=parque-azul", std::nullopt, "parque-azul"},
      {"velatto://app/?tenant=id:abc", std::nullopt, "id:abc"},
      // The parameter wins over the stored tenant.
      {"velatto://app/painel?tenant=parque-azul", QString::fromLatin1(kUuid), "parque-azul"},
      {"velatto://app/painel/vendas", QString::fromLatin1(kUuid),
       QStringLiteral("id:") + QString::fromLatin1(kUuid)},
      {"velatto://app/painel", QStringLiteral("  "), std::nullopt},
      // Only staff routes use the stored tenant; the host itself never names one.
      {"velatto://app/login", QString::fromLatin1(kUuid), std::nullopt},
      {"velatto://app/master/clientes", QString::fromLatin1(kUuid), std::nullopt},
      {"http://localhost:5173/painel/vendas", std::nullopt, std::nullopt},
      {"velatto://app/painel?tenant=", std::nullopt, std::nullopt},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(tenantIdentifier(QUrl(QString::fromUtf8(c.url)), c.stored), c.expected) << c.url;
  }
}

TEST(TenantIdentifier, ChoosesHowTheRowIsLookedUp) {
  using By = TenantLookup::By;
  struct Case {
    QString identifier;
    std::optional<TenantLookup> expected;
  };
  const QString uuid = QString::fromLatin1(kUuid);
  // The prefix picks the column. domain: lowercases its value, id: keeps its value, a bare UUID is
  // an id in either case, and anything else is a slug. A prefix with nothing after it, and empty
  // text, give no lookup.
  const std::vector<Case> cases = {
      {"domain:Parque.com.br", TenantLookup{By::Domain, "parque.com.br"}},
      {"id:" + uuid, TenantLookup{By::Id, uuid}},
      {uuid.toUpper(), TenantLookup{By::Id, uuid.toUpper()}},
      {"parque-azul", TenantLookup{By::Slug, "parque-azul"}},
      {"id:", std::nullopt},
      {"domain:", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(tenantLookup(c.identifier), c.expected) << c.identifier.toStdString();
}

TEST(TenantIdentifier, CachedRowMatchesByIdSlugOrDomainWithOrWithoutWww) {
  using By = TenantLookup::By;
  const QJsonObject row{
      {"id", kUuid}, {"slug", "parque-azul"}, {"dominio_personalizado", "www.parque.com.br"}};
  struct Case {
    TenantLookup lookup;
    bool matches;
  };
  const std::vector<Case> cases = {
      {{By::Id, QString::fromLatin1(kUuid)}, true}, {{By::Slug, "parque-azul"}, true},
      {{By::Domain, "parque.com.br"}, true},        {{By::Domain, "www.parque.com.br"}, true},
      {{By::Slug, "parque-verde"}, false},          {{By::Domain, "outro.com.br"}, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(tenantRowMatches(row, c.lookup), c.matches) << c.lookup.value.toStdString();
  }
  const QJsonObject withoutWww{{"id", "x"}, {"dominio_personalizado", "parque.com.br"}};
  EXPECT_TRUE(tenantRowMatches(withoutWww, {By::Domain, "www.parque.com.br"}));
}
