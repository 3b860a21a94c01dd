/*
 * Checks two session helpers that need no backend: profileFromRow, which turns a backend row into
 * an optional staff profile, and passwordChecklist, which scores a new password and its
 * confirmation one rule at a time. The profile tests feed the same member in both row shapes and
 * expect identical fields. They then walk the cases where a row is refused because the member is
 * inactive or the tenant is suspended. The password tests compare each checklist flag, and the
 * "valid" value of its JSON form, against the expected checklist.
 */
#include "app/session/password_rules.h"
#include "app/session/staff_profile.h"

#include <gtest/gtest.h>

// The staff profile read from either shape the backend gives it, and the rules a new password
// must meet.

using namespace velatto::session;

namespace {

// Builds a row in the nested shape, with the tenant as an embedded object. `active` fills ativo
// and `suspended` fills the tenant's bloqueado. grupo_id is empty text, so the mapping of empty
// text to no group is exercised.
QJsonObject restRow(bool active, bool suspended, const QString &role = "admin_tenant") {
  return QJsonObject{{"id", "p1"},
                     {"user_id", "u1"},
                     {"tenant_id", "t1"},
                     {"email", "olivia@parque.com"},
                     {"nome", "Olívia"},
                     {"role", role},
                     {"ativo", active},
                     {"grupo_id", ""},
                     {"tenants", QJsonObject{{"id", "t1"},
                                             {"nome", "Parque Demo"},
                                             {"slug", "parque-demo"},
                                             {"bloqueado", suspended}}}};
}

}  // namespace

TEST(StaffProfileRow, BothShapesMapToTheSameProfile) {
  // The table read embeds the tenant; the database function flattens it into tenant_* columns.
  const QJsonObject flat{{"id", "p1"},
                         {"user_id", "u1"},
                         {"tenant_id", "t1"},
                         {"email", "olivia@parque.com"},
                         {"nome", "Olívia"},
                         {"role", "admin_tenant"},
                         {"tenant_nome", "Parque Demo"},
                         {"tenant_slug", "parque-demo"},
                         {"tenant_bloqueado", false}};
  // Both rows go through the same assertions, so a field that one shape maps and the other does
  // not fails here.
  for (const auto &row : {restRow(true, false), flat}) {
    const auto profile = profileFromRow(row, false);
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->id, "p1");
    EXPECT_EQ(profile->tenantId, std::optional<QString>("t1"));
    EXPECT_EQ(profile->grupoId, std::nullopt);  // empty text is no group
    ASSERT_TRUE(profile->tenant.has_value());
    EXPECT_EQ(profile->tenant->nome, "Parque Demo");
    EXPECT_EQ(profile->tenant->slug, "parque-demo");
    EXPECT_FALSE(profile->tenantSuspended());
  }
  // A master member without a tenant has no tenant summary.
  const auto master = profileFromRow(
      QJsonObject{{"id", "m1"}, {"role", "admin_master"}, {"tenant_id", QJsonValue()}}, false);
  // A master row with a null tenant_id still gives a profile. An empty object gives no profile
  // even when a suspended tenant is accepted.
  ASSERT_TRUE(master.has_value());
  EXPECT_FALSE(master->tenant.has_value());
  EXPECT_EQ(profileFromRow({}, true), std::nullopt);
}

TEST(StaffProfileRow, InactiveAndSuspended) {
  struct Case {
    const char *name;
    QJsonObject row;
    bool acceptSuspended;
    bool present;
  };
  // Columns are the row, whether a suspended tenant is accepted, and whether a profile is
  // expected. An inactive member is refused even when suspension is accepted. A suspended tenant
  // is refused unless it is accepted, but an admin_master row passes regardless.
  const QList<Case> cases{
      {"inactive", restRow(false, false), true, false},
      {"suspended tenant", restRow(true, true), false, false},
      {"suspended, asked to accept it", restRow(true, true), true, true},
      {"suspended, but a master member", restRow(true, true, "admin_master"), false, true},
  };
  for (const auto &c : cases) {
    const auto profile = profileFromRow(c.row, c.acceptSuspended);
    EXPECT_EQ(profile.has_value(), c.present) << c.name;
    // Every profile that comes back here belongs to a suspended tenant, so tenantSuspended must
    // report it.
    if (profile) {
      EXPECT_TRUE(profile->tenantSuspended()) << c.name;
    }
  }
}

TEST(PasswordRules, EachLineOfTheChecklist) {
  struct Case {
    QString nova;
    QString confirmacao;
    PasswordChecklist expected;
  };
  // Expected flags run in the order length, upper, lower, digit, match. In the second case the two
  // strings differ only in the case of the first letter, so only match fails: the comparison is
  // case-sensitive.
  const QList<Case> cases{
      {"Velatto2026", "Velatto2026", {true, true, true, true, true}},
      {"Velat2026", "velat2026", {true, true, true, true, false}},
      {"Vel2026", "Vel2026", {false, true, true, true, true}},          // seven characters
      {"velatto2026", "velatto2026", {true, false, true, true, true}},  // no capital
      {"VELATTO2026", "VELATTO2026", {true, true, false, true, true}},  // no small letter
      {"Velattoooo", "Velattoooo", {true, true, true, false, true}},    // no digit
      // Accented letters are not the ASCII ones the rules count.
      {"ÉCOLEé2026", "ÉCOLEé2026", {true, true, false, true, true}},
      {"çãéíóúâê12", "çãéíóúâê12", {true, false, false, true, true}},
      {"", "", {false, false, false, false, false}},  // an empty pair does not "match"
  };
  for (const auto &c : cases) {
    const auto rules = passwordChecklist(c.nova, c.confirmacao);
    EXPECT_EQ(rules.length, c.expected.length) << c.nova.toStdString();
    EXPECT_EQ(rules.upper, c.expected.upper) << c.nova.toStdString();
    EXPECT_EQ(rules.lower, c.expected.lower) << c.nova.toStdString();
    EXPECT_EQ(rules.digit, c.expected.digit) << c.nova.toStdString();
    EXPECT_EQ(rules.match, c.expected.match) << c.nova.toStdString();
    // The JSON "valid" field must equal allMet, so the two views of the checklist agree; for the
    // empty pair that is false.
    EXPECT_EQ(rules.toJson().value("valid").toBool(), c.expected.allMet()) << c.nova.toStdString();
  }
}
