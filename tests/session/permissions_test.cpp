/*
 * Checks four things: permission rules built from a profile row, retry waits and notice matching,
 * the permission catalogue's display names, and the Permissions object that follows a staff
 * sign-in. The pure functions are fed rows built by group() and profileRow(). The live object runs
 * over SignedInMember, a scripted backend that signs in one tenant member, counts every
 * permissions read, can fail a set number of them, and hands Permissions a FakeChannel for its
 * realtime topic. Reload timing is driven by advancing the harness clock, then draining the Qt
 * event queue.
 */
#include "app/session/permissions.h"
#include "app/session/permission_catalogue.h"
#include "app/session/permission_rules.h"
#include "backend_harness.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

using namespace velatto;
using namespace velatto::session;
using namespace velatto::testing;
using namespace std::chrono_literals;

namespace {

// Builds one admin_profile_grupos entry wrapping a grupos_usuario object. An empty tenant becomes
// JSON null, and each key becomes one permissoes_grupo row.
QJsonObject group(const QString &id, const QString &tenant, QJsonValue desconto,
                  QJsonValue cortesia, const QStringList &keys, bool sistema = false) {
  QJsonArray permissoes;
  for (const auto &key : keys) permissoes.append(QJsonObject{{"permissao_chave", key}});
  return QJsonObject{
      {"grupos_usuario",
       QJsonObject{{"id", id},
                   {"tenant_id", tenant.isEmpty() ? QJsonValue() : QJsonValue(tenant)},
                   {"nome", id},
                   {"sistema", sistema},
                   {"desconto_maximo_percentual", desconto},
                   {"limite_cortesia_valor", cortesia},
                   {"permissoes_grupo", permissoes}}}};
}

// Builds a profile row for tenant T holding the given groups. By default the role is admin_tenant
// and the profile is active.
QJsonObject profileRow(const QJsonArray &groups, const QString &role = "admin_tenant",
                       bool ativo = true) {
  return QJsonObject{{"id", "p1"},   {"user_id", "u1"}, {"tenant_id", "T"},
                     {"role", role}, {"ativo", ativo},  {"admin_profile_grupos", groups}};
}

}  // namespace

TEST(PermissionRules, GroupsMakeTheSetAndTheLargestLimits) {
  const QJsonValue null;
  const struct {
    const char *name;
    QJsonObject row;
    bool admin;
    QStringList has;
    QStringList lacks;
    std::optional<double> desconto;
    std::optional<double> cortesia;
  } cases[] = {
      {"limits 10 and 15",
       profileRow({group("g1", "T", 10, 200, {"venda.access"}),
                   group("g2", "T", 15, null, {"venda.create"})}),
       false,
       {"venda.access", "venda.create"},
       {"venda.cortesia"},
       15,
       200},
      {"null and 5",
       profileRow({group("g1", "T", null, null, {}), group("g2", "", 5, "150.5", {})}),
       false,
       {},
       {"venda.access"},
       5,
       150.5},
      {"both null",
       profileRow({group("g1", "T", null, null, {"a"}), group("g2", "T", null, null, {"b"})}),
       false,
       {"a", "b"},
       {},
       std::nullopt,
       std::nullopt},
      {"system group",
       profileRow(
           {group("g1", "T", 10, null, {"venda.access"}), group("g2", "T", null, null, {}, true)}),
       true,
       {"pdv.override_estoque", "anything.at.all"},
       {},
       std::nullopt,
       std::nullopt},
      {"other park's group ignored",
       profileRow({group("g1", "T", null, null, {"venda.access"}),
                   group("g2", "OTHER", 50, null, {"venda.cortesia"}, true)}),
       false,
       {"venda.access"},
       {"venda.cortesia"},
       std::nullopt,
       std::nullopt},
      {"star key",
       profileRow({group("g1", "T", null, null, {"*"})}),
       false,
       {"venda.cortesia"},
       {},
       std::nullopt,
       std::nullopt},
      {"inactive profile",
       profileRow({group("g1", "T", 10, null, {"venda.access"})}, "admin_tenant", false),
       false,
       {},
       {"venda.access"},
       std::nullopt,
       std::nullopt},
      {"master",
       profileRow({}, "admin_master"),
       true,
       {"venda.access"},
       {},
       std::nullopt,
       std::nullopt},
      {"no groups", profileRow({}), false, {}, {"venda.access"}, std::nullopt, std::nullopt},
  };
  // Limits take the largest non-null value across groups, including string values such as 150.5. A
  // group with a null tenant counts. Groups of another tenant are skipped, even system ones. A
  // system group of this tenant, or the admin_master role, makes the member admin with every key.
  // The * key grants any key. An inactive profile holds nothing.
  for (const auto &c : cases) {
    const auto state = permissionsFromProfileRow(c.row);
    EXPECT_EQ(state.isAdmin, c.admin) << c.name;
    for (const auto &key : c.has)
      EXPECT_TRUE(state.hasPermission(key)) << c.name << " " << key.toStdString();
    for (const auto &key : c.lacks)
      EXPECT_FALSE(state.hasPermission(key)) << c.name << " " << key.toStdString();
    EXPECT_EQ(state.descontoMaximoPercentual, c.desconto) << c.name;
    EXPECT_EQ(state.limiteCortesiaValor, c.cortesia) << c.name;
  }
  // When there are several groups, the first one becomes grupoAtualId.
  EXPECT_EQ(permissionsFromProfileRow(
                profileRow({group("g1", "T", null, null, {}), group("g2", "T", null, null, {})}))
                .grupoAtualId,
            QStringLiteral("g1"));
}

TEST(PermissionRules, RetryDelaysAndNoticeMatching) {
  std::vector<qint64> delays;
  // The waits double from 150 ms and are capped at 2000: 150, 300, 600, 1200, and then 2000 where
  // doubling would give 2400.
  for (int n = 0; n < 5; ++n) delays.push_back(permissionRetryDelay(n).count());
  EXPECT_EQ(delays, (std::vector<qint64>{150, 300, 600, 1200, 2000}));

  const std::optional<QString> g1 = QStringLiteral("g1");
  // An empty notice concerns every member. A grupoId must match the current group, and a userId
  // must match the member.
  EXPECT_TRUE(noticeConcernsMember({}, g1, "u1"));
  EXPECT_TRUE(noticeConcernsMember({{"grupoId", "g1"}}, g1, "u1"));
  EXPECT_FALSE(noticeConcernsMember({{"grupoId", "g2"}}, g1, "u1"));
  EXPECT_TRUE(noticeConcernsMember({{"userId", "u1"}}, g1, "u1"));
  EXPECT_FALSE(noticeConcernsMember({{"userId", "u2"}}, std::nullopt, "u1"));
}

TEST(PermissionCatalogue, HoldsEveryKeyAndNamesWhatIsMissing) {
  const auto &catalogue = PermissionCatalogue::instance();
  EXPECT_EQ(catalogue.size(), 404);
  EXPECT_EQ(catalogue.categories().first(), QStringLiteral("Dashboard"));
  EXPECT_EQ(catalogue.categories().last(), QStringLiteral("RUD"));
  const struct {
    QStringList keys;
    const char *name;
  } cases[] = {
      {{"venda.access"}, "Vendas"},
      {{"__painel_route_unmapped__"}, "esta página"},
      {{"pdv.override_estoque"}, "Central de Vendas · Vender com Estoque Esgotado"},
      {{"venda.notificacoes"}, "Notificações de link pago"},
      {{"rud.chat"}, "rud.chat"},
      {{"chave.desconhecida"}, "chave.desconhecida"},
      {{"venda.access", "checkin.view"}, "Vendas, Check-in"},
      {{}, "este recurso"},
  };
  // namesOf joins several names with a comma, returns the raw key for an unnamed one, and uses a
  // generic phrase for an empty list.
  for (const auto &c : cases) EXPECT_EQ(catalogue.namesOf(c.keys), QString::fromUtf8(c.name));
}

namespace {

// Records the token passed on subscribe and on token refresh, and opens no connection.
class FakeChannel final : public backend::RealtimeChannel {
 public:
  using RealtimeChannel::RealtimeChannel;
  void subscribe(const QString &token) override { subscribedWith = token; }
  void unsubscribe() override {}
  void setAccessToken(const QString &token) override { refreshedWith = token; }
  QString subscribedWith;
  QString refreshedWith;
};

// A signed-in tenant member over a scripted backend; every permission read is counted.
struct SignedInMember {
  BackendHarness harness;
  std::unique_ptr<StaffLogin> login;
  std::unique_ptr<Permissions> permissions;
  // Points at the last channel the factory made. Ownership passes to Permissions with the returned
  // unique_ptr.
  FakeChannel *channel = nullptr;
  QStringList openedTopics;
  // What the page was shown for the signed-in member: (loading, may sell) at every change.
  QList<std::pair<bool, bool>> memberStates;
  int permissionReads = 0;
  // The number of upcoming permissions reads that answer 500 before reads start to succeed.
  int failuresLeft = 0;

  explicit SignedInMember(int failingReads = 0) : failuresLeft(failingReads) {
    harness.transport.setHandler([this](const backend::HttpRequest &request) {
      const QString path = request.url.path();
      if (path == "/auth/v1/token") {
        return jsonReply(
            200,
            R"({"access_token":"tok","refresh_token":"r","expires_in":3600,"token_type":"bearer",
                                   "user":{"id":"u1","email":"ana@parque.test"}})");
      }
      // The two admin_profiles reads are told apart by whether select names admin_profile_grupos;
      // only that one counts as a permissions read.
      const QString select = QUrlQuery(request.url).queryItemValue("select", QUrl::FullyDecoded);
      if (path == "/rest/v1/admin_profiles" && select.contains("admin_profile_grupos")) {
        ++permissionReads;
        if (failuresLeft > 0) {
          --failuresLeft;
          return jsonReply(500, R"({"message":"falhou"})");
        }
        const auto row = profileRow({group("g1", "T", 10, 100, {"venda.access"})});
        return jsonReply(200, QJsonDocument(row).toJson());
      }
      if (path == "/rest/v1/admin_profiles") {
        return jsonReply(
            200,
            R"([{"id":"p1","user_id":"u1","tenant_id":"T","email":"ana@parque.test","nome":"Ana",
                                    "role":"admin_tenant","ativo":true,"tenants":{"id":"T","nome":"Parque","slug":"p","bloqueado":false}}])");
      }
      // Any other request gets JSON null.
      return jsonReply(200, "null");
    });
    login = std::make_unique<StaffLogin>(*harness.access, harness.localStorage, harness.clock);
    permissions = std::make_unique<Permissions>(
        *harness.access, *login, harness.clock, [this](const QString &topic) {
          openedTopics << topic;
          auto fake =
              std::make_unique<FakeChannel>(harness.access->config(), harness.clock, topic, true);
          channel = fake.get();
          return fake;
        });
    // Records a state only while the identity is this member, so changes from before sign-in are
    // left out.
    QObject::connect(permissions.get(), &Permissions::changed, [this] {
      if (permissions->identity() == QStringLiteral("tenant:u1"))
        memberStates.append({permissions->loading(), permissions->hasPermission("venda.access")});
    });
    // Sign-in runs in the constructor, so each test starts with the member signed in and the first
    // load done or already retrying.
    QCoro::waitFor(login->signIn("ana@parque.test", "x"));
  }
};

}  // namespace

TEST(Permissions, LoadsOnSignInAndOpensTheParkChannel) {
  SignedInMember member;
  EXPECT_FALSE(member.permissions->loading());
  EXPECT_TRUE(member.permissions->hasPermission("venda.access"));
  EXPECT_FALSE(member.permissions->hasPermission("venda.cortesia"));
  EXPECT_EQ(member.permissions->state().descontoMaximoPercentual, 10);
  EXPECT_EQ(member.permissions->identity(), QStringLiteral("tenant:u1"));
  // The realtime topic is tenant:<tenant id>:acl, opened once.
  EXPECT_EQ(member.openedTopics, QStringList{"tenant:T:acl"});
  ASSERT_NE(member.channel, nullptr);
  EXPECT_EQ(member.channel->subscribedWith, QStringLiteral("tok"));
  // Between sign-in and the loaded set the page waits; it never sees the member refused.
  const QList<std::pair<bool, bool>> shown{{true, false}, {false, true}};
  EXPECT_EQ(member.memberStates, shown);

  // A refreshed staff token reaches the open channel.
  emit member.harness.access->staffAuth().tokenRefreshed(
      QJsonObject{{"access_token", "tok-2"}, {"refresh_token", "r2"}});
  // The refreshed staff token is pushed to the open channel without resubscribing.
  EXPECT_EQ(member.channel->refreshedWith, QStringLiteral("tok-2"));
}

TEST(Permissions, ABurstOfNoticesCausesOneReloadAfterTheLast) {
  SignedInMember member;
  const int before = member.permissionReads;
  // Ten acl notices arrive 100 ms apart. The reload waits 1500 ms after the last one: nothing
  // happens at 1499 ms, and one read happens at 1500 ms.
  for (int i = 0; i < 10; ++i) {
    if (i > 0) member.harness.clock.advance(100ms);
    emit member.channel->broadcast("acl", {});
  }
  emit member.channel->broadcast("outro", {});  // other events do not count
  member.harness.clock.advance(1499ms);
  EXPECT_EQ(member.permissionReads, before);
  member.harness.clock.advance(1ms);
  // The due reload runs only once queued events are processed.
  QCoreApplication::processEvents();
  EXPECT_EQ(member.permissionReads, before + 1);
  member.harness.clock.advance(10s);
  EXPECT_EQ(member.permissionReads, before + 1);
}

TEST(Permissions, FailedReadsAreRetriedWithGrowingWaitsThenGiveAnEmptySet) {
  // With three failures, the retries wait 150, 300 and 600 ms, 1050 in all, and the fourth read
  // succeeds.
  SignedInMember recovering(3);
  // 150 + 300 + 600 ms of waits run on the manual clock.
  recovering.harness.clock.advance(1050ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(recovering.permissionReads, 4);
  EXPECT_TRUE(recovering.permissions->hasPermission("venda.access"));

  SignedInMember failing(100);
  for (int i = 0; i < 10; ++i) {
    failing.harness.clock.advance(2000ms);
    QCoreApplication::processEvents();
  }
  // After the retries run out, the set is empty and loading ends, so a failed load denies rather
  // than waits forever.
  EXPECT_EQ(failing.permissionReads, 6);  // the first read and five retries
  EXPECT_FALSE(failing.permissions->hasPermission("venda.access"));
  EXPECT_FALSE(failing.permissions->loading());
}

TEST(Permissions, WindowEventsReloadOnlyForThisMember) {
  SignedInMember member;
  const int before = member.permissionReads;
  // A notice for another group causes no read.
  member.harness.events.raise(platform::WindowEventBus::kPermissionsChanged,
                              {{"grupoId", "outro"}});
  EXPECT_EQ(member.permissionReads, before);
  member.harness.events.raise(platform::WindowEventBus::kPermissionsChanged, {{"grupoId", "g1"}});
  EXPECT_EQ(member.permissionReads, before + 1);
  // Two visibility events in a row give one read. One more after 300 s reads again.
  member.permissions->pageBecameVisible();
  member.permissions->pageBecameVisible();
  EXPECT_EQ(member.permissionReads, before + 2);
  member.harness.clock.advance(300s);
  member.permissions->pageBecameVisible();
  EXPECT_EQ(member.permissionReads, before + 3);
}
