/*
 * Wires a StaffLogin, a TenantState, a Branding and a ModuleList to one harness, then checks that
 * follow() makes Branding and ModuleList reload once the tenant resolves from the page path. The
 * transport answers the tenants lookup with one tenant, the modules function with one slug, and
 * every other path with an empty array. Before the tenant starts, branding sits on the master key
 * and no module read happens. Once the path names a slug and start() runs, both switch to the
 * resolved tenant id.
 */
#include "app/session/branding.h"
#include "app/session/modules.h"
#include "backend_harness.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QUrlQuery>

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::session;
using namespace velatto::testing;

namespace {
const QString kAzulId = QStringLiteral("6f1c2a1e-3b4d-4e5f-8a9b-0c1d2e3f4a5b");
}

// Branding and modules move with the tenant the login and the tenant state resolve to.
TEST(TenancyFollowing, BrandingAndModulesReloadWhenTheTenantChanges) {
  BackendHarness h;
  h.transport.setHandler([](const HttpRequest &request) {
    const QString path = request.url.path();
    if (path == "/rest/v1/tenants") {
      return jsonReply(200, R"({"id":"6f1c2a1e-3b4d-4e5f-8a9b-0c1d2e3f4a5b","slug":"parque-azul",)"
                            R"("nome":"Parque Azul","ativo":true,"bloqueado":false})");
    }
    if (path == "/rest/v1/rpc/get_modulos_tenant")
      return jsonReply(200, R"([{"slug":"hospedagem"}])");
    return jsonReply(200, "[]");
  });
  StaffLogin login(*h.access, h.localStorage, h.clock);
  TenantState tenant(TenantState::Ports{.client = h.access->sharedClient(),
                                        .localStorage = h.localStorage,
                                        .clock = h.clock,
                                        .page = h.page,
                                        .events = h.events});
  Branding branding(h.access->sharedClient(), h.localStorage, h.clock);
  ModuleList modules(h.access->staffClient());
  branding.follow(login, tenant);
  modules.follow(login, tenant);
  // The one-millisecond sleep lets the work queued by follow() run before the checks.
  QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(1)));

  EXPECT_EQ(branding.key().cacheKey(), "whitelabel_config:master");
  EXPECT_FALSE(modules.context().tenantId.has_value());
  EXPECT_EQ(h.transport.countPath("/rest/v1/rpc/get_modulos_tenant"), 0);

  h.page.setPath("/painel?tenant=parque-azul");
  QCoro::waitFor(tenant.start());
  QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(1)));

  EXPECT_EQ(branding.key(), (BrandingKey{kAzulId, QStringLiteral("parque-azul")}));
  const auto brandingReads = h.transport.toPath("/rest/v1/whitelabel_config");
  // Two branding reads are expected: the master read made at follow time, then the tenant read
  // after start.
  ASSERT_EQ(brandingReads.size(), 2u);
  EXPECT_EQ(QUrlQuery(brandingReads.back().url).queryItemValue("tenant_id"), "eq." + kAzulId);
  EXPECT_EQ(modules.context(), (ModuleContext{false, kAzulId}));
  // A held parent slug grants its children, so hospedagem grants hospedagem.quartos.
  EXPECT_TRUE(modules.temModulo("hospedagem.quartos"));
}
