/*
 * Covers three ways of answering module questions. temModulo and its any/all forms work on a
 * ModuleCheck value. ModuleList loads a tenant's slugs through get_modulos_tenant, or reads the
 * catalogue for a master. ModuleLookup answers one slug at a time; concurrent questions share a
 * call, and answers are kept for ten minutes in memory and in session storage. Slugs match by
 * dot-separated parent and child, and a fixed set of core slugs is granted without any list. The
 * harness counts calls by path, which is how caching is observed.
 */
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

const QString kRpcPath = QStringLiteral("/rest/v1/rpc/get_modulos_tenant");
const QString kCataloguePath = QStringLiteral("/rest/v1/modulos_sistema");
const QString kTenant = QStringLiteral("6f1c2a1e-3b4d-4e5f-8a9b-0c1d2e3f4a5b");

// Replies with one row per slug, reusing the slug as the row's name.
HttpReply moduleRows(const QStringList &slugs) {
  QJsonArray rows;
  for (const auto &slug : slugs) rows.append(QJsonObject{{"slug", slug}, {"nome", slug}});
  return jsonReply(200, QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

// Both questions start before either is awaited, so with a deferred transport they are in flight
// together.
QCoro::Task<std::pair<bool, bool>> twoAtOnce(ModuleLookup *lookup, QString tenant) {
  auto first = lookup->hasModule(tenant, QStringLiteral("hospedagem"));
  auto second = lookup->hasModule(tenant, QStringLiteral("camping"));
  const bool a = co_await std::move(first);
  const bool b = co_await std::move(second);
  co_return std::make_pair(a, b);
}

}  // namespace

TEST(ModuleCheck, CoreSlugsParentsAndChildren) {
  struct Case {
    const char *name;
    ModuleCheck check;
    const char *slug;
    bool expected;
  };
  // As the cases use them, the first field marks a master not impersonating, the second a list
  // still loading, and the third lists the held slugs.
  const ModuleCheck financeiroChild{false, false, {"financeiro.x"}};
  const ModuleCheck hospedagem{false, false, {"hospedagem"}};
  // Matching needs a dot boundary: hospedagem grants hospedagem.x but not hospedagemplus, and
  // financeiro.x grants financeiro but not financeiro.y. Children of core slugs are granted too,
  // but a core child does not make financeiro core. While loading, only core slugs pass.
  const std::vector<Case> cases = {
      {"a child grants its parent", financeiroChild, "financeiro", true},
      {"a parent grants its children", hospedagem, "hospedagem.x", true},
      {"the same slug", hospedagem, "hospedagem", true},
      {"a sibling is not granted", financeiroChild, "financeiro.y", false},
      {"a longer name is not a child", hospedagem, "hospedagemplus", false},
      {"a longer held name is not a child", {false, false, {"campingx"}}, "camping", false},
      {"core slug without any list", {}, "central-vendas", true},
      {"child of a core slug", {}, "dashboard.graficos", true},
      {"core child does not make its parent core", {}, "financeiro", false},
      {"core slug while loading", {false, true, {}}, "pedidos", true},
      {"non-core slug while loading", {false, true, {"hospedagem"}}, "hospedagem", false},
      {"non-core slug with an empty list", {}, "pdv", false},
      {"master not impersonating holds everything", {true, true, {}}, "qualquer.coisa", true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(temModulo(c.check, QString::fromUtf8(c.slug)), c.expected) << c.name;
  }
  // There are 19 core slugs. pedidos is among them, which is why temTodosModulos passes with only
  // hospedagem held.
  EXPECT_EQ(coreModules().size(), 19);
  EXPECT_TRUE(temAlgumModulo(hospedagem, {"camping", "hospedagem.quartos"}));
  EXPECT_FALSE(temAlgumModulo(hospedagem, {"camping"}));
  EXPECT_TRUE(temTodosModulos(hospedagem, {"pedidos", "hospedagem.quartos"}));
  EXPECT_FALSE(temTodosModulos(hospedagem, {"pedidos", "camping"}));
}

TEST(ModuleList, TenantListsComeFromTheFunctionAndStayInMemory) {
  BackendHarness h;
  h.transport.setHandler([](const HttpRequest &) { return moduleRows({"hospedagem"}); });
  ModuleList list(h.access->staffClient());

  QCoro::waitFor(list.load(ModuleContext{false, kTenant}));
  ASSERT_EQ(h.transport.countPath(kRpcPath), 1);
  EXPECT_EQ(h.transport.toPath(kRpcPath)[0].body,
            QByteArray(R"({"p_tenant_id":")") + kTenant.toUtf8() + "\"}");
  EXPECT_TRUE(list.temModulo("hospedagem.quartos"));
  EXPECT_FALSE(list.temModulo("camping"));

  // A context without a tenant empties the list. The tenant's earlier answer stays in memory, so
  // loading that tenant again makes no call.
  QCoro::waitFor(list.load(ModuleContext{false, std::nullopt}));
  EXPECT_TRUE(list.modules().isEmpty());
  QCoro::waitFor(list.load(ModuleContext{false, kTenant}));
  EXPECT_EQ(h.transport.countPath(kRpcPath), 1) << "the tenant's list is kept for the window";
  EXPECT_TRUE(list.temModulo("hospedagem"));

  h.transport.setHandler([](const HttpRequest &) { return moduleRows({"camping"}); });
  // refetch calls again and replaces the held slugs rather than adding to them.
  QCoro::waitFor(list.refetch());
  EXPECT_EQ(h.transport.countPath(kRpcPath), 2);
  EXPECT_TRUE(list.temModulo("camping"));
  EXPECT_FALSE(list.temModulo("hospedagem"));
}

TEST(ModuleList, AMasterNotImpersonatingReadsTheCatalogue) {
  BackendHarness h;
  h.transport.setHandler([](const HttpRequest &) { return moduleRows({"dashboard", "pdv"}); });
  ModuleList list(h.access->staffClient());
  QCoro::waitFor(list.load(ModuleContext{true, std::nullopt}));
  ASSERT_EQ(h.transport.countPath(kCataloguePath), 1);
  EXPECT_EQ(h.transport.countPath(kRpcPath), 0);
  const QUrlQuery query(h.transport.toPath(kCataloguePath)[0].url);
  EXPECT_EQ(query.queryItemValue("select"), "slug,nome,path,categoria,icone,parent_slug,ordem");
  EXPECT_EQ(query.queryItemValue("ativo"), "eq.true");
  EXPECT_EQ(query.queryItemValue("order"), "ordem.asc");
  EXPECT_EQ(list.slugs(), QStringList({"dashboard", "pdv"}));
  // On the catalogue path the list grants every slug, even one the catalogue lacks.
  EXPECT_TRUE(list.temModulo("qualquer"));
}

TEST(ModuleList, AFailureKeepsItsMessageAndIsNotCached) {
  BackendHarness h;
  h.transport.setHandler([](const HttpRequest &) {
    return jsonReply(403, R"({"code":"42501","message":"Sem acesso aos módulos desta empresa"})");
  });
  ModuleList list(h.access->staffClient());
  QCoro::waitFor(list.load(ModuleContext{false, kTenant}));
  EXPECT_EQ(list.error(), "Sem acesso aos módulos desta empresa");
  EXPECT_FALSE(list.loading());
  // After a failure, core slugs still pass and nothing else does.
  EXPECT_TRUE(list.temModulo("central-vendas"));
  EXPECT_FALSE(list.temModulo("hospedagem"));

  h.transport.setHandler([](const HttpRequest &) { return moduleRows({"hospedagem"}); });
  // The failed answer was not kept, so the same context calls again, and the error clears on
  // success.
  QCoro::waitFor(list.load(ModuleContext{false, kTenant}));
  EXPECT_EQ(h.transport.countPath(kRpcPath), 2);
  EXPECT_TRUE(list.error().isEmpty());
  EXPECT_TRUE(list.temModulo("hospedagem"));
}

TEST(ModuleLookup, ConcurrentQuestionsShareOneCallAndTheAnswerIsKept) {
  BackendHarness h;
  platform::MemoryStorage session;
  h.transport.deferred = true;
  h.transport.setHandler([](const HttpRequest &) { return moduleRows({"hospedagem.quartos"}); });
  ModuleLookup lookup(h.access->staffClient(), session, h.clock);

  const auto answers = QCoro::waitFor(twoAtOnce(&lookup, kTenant));
  EXPECT_TRUE(answers.first);
  EXPECT_FALSE(answers.second);
  ASSERT_EQ(h.transport.countPath(kRpcPath), 1);

  // The answer is stored per tenant under vt_mod: plus the id, with em as the write time and slugs
  // as the list.
  const auto stored =
      QJsonDocument::fromJson(session.getItem("vt_mod:" + kTenant)->toUtf8()).object();
  EXPECT_EQ(stored["em"].toInteger(), h.clock.nowMs());
  EXPECT_EQ(stored["slugs"].toArray(), QJsonArray({"hospedagem.quartos"}));

  // Core slugs never ask; a new window object with the same session storage reads it.
  EXPECT_TRUE(QCoro::waitFor(lookup.hasModule(kTenant, "central-vendas")));
  // A second lookup over the same session storage reads the stored answer while it is under 600000
  // ms old.
  ModuleLookup reopened(h.access->staffClient(), session, h.clock);
  h.clock.advance(std::chrono::milliseconds(599'999));
  EXPECT_TRUE(QCoro::waitFor(reopened.hasModule(kTenant, "hospedagem")));
  EXPECT_EQ(h.transport.countPath(kRpcPath), 1);

  // At exactly 600000 ms, both the first lookup's memory copy and the stored copy count as stale.
  h.clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(QCoro::waitFor(lookup.hasModule(kTenant, "hospedagem")));
  EXPECT_EQ(h.transport.countPath(kRpcPath), 2) << "memory and storage expire after ten minutes";
}

TEST(ModuleLookup, AFailedCallAnswersYesAndKeepsNothing) {
  BackendHarness h;
  platform::MemoryStorage session;
  h.transport.deferred = true;
  // A failing call answers true to every pending question and stores nothing, so the next question
  // calls again.
  h.transport.setHandler([](const HttpRequest &) { return jsonReply(500, R"({"message":"x"})"); });
  ModuleLookup lookup(h.access->staffClient(), session, h.clock);

  const auto answers = QCoro::waitFor(twoAtOnce(&lookup, kTenant));
  EXPECT_TRUE(answers.first);
  EXPECT_TRUE(answers.second);
  EXPECT_EQ(h.transport.countPath(kRpcPath), 1);
  EXPECT_FALSE(session.getItem("vt_mod:" + kTenant).has_value());

  h.transport.setHandler([](const HttpRequest &) { return moduleRows({}); });
  EXPECT_FALSE(QCoro::waitFor(lookup.hasModule(kTenant, "camping")));
  EXPECT_EQ(h.transport.countPath(kRpcPath), 2);
}
