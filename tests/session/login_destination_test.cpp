/*
 * Checks which redirect targets acceptedRedirect admits and how loginDestination chooses between a
 * redirect and the role's home page. An accepted value starts with a single slash, has no line
 * break or NUL, has no embedded URL with a scheme, and is at most 2000 characters long.
 */
#include "app/session/login_destination.h"

#include <gtest/gtest.h>

using velatto::session::acceptedRedirect;
using velatto::session::loginDestination;
using velatto::session::StaffRole;

TEST(LoginRedirect, AcceptsOnlySafeInAppPaths) {
  const struct {
    QString value;
    bool accepted;
  } cases[] = {
      {QStringLiteral("/painel/vendas"), true},
      {QStringLiteral("/painel?x=1#y"), true},
      {QStringLiteral("//evil.example/painel"), false},
      {QStringLiteral("/x?next=https://evil.example"), false},
      {QStringLiteral("https://evil.example"), false},
      {QStringLiteral("painel"), false},
      {QStringLiteral(""), false},
      {QStringLiteral("/painel\n/x"), false},
      {QStringLiteral("/a\u0000b"), false},
      {QStringLiteral("/") + QString(1999, u'a'), true},
      {QStringLiteral("/") + QString(2000, u'a'), false},
  };
  // The last two cases bound the length: a slash plus 1999 characters (2000 in all) passes, and
  // one more character is refused.
  for (const auto &c : cases) {
    EXPECT_EQ(acceptedRedirect(c.value).has_value(), c.accepted) << qPrintable(c.value.left(40));
  }
}

TEST(LoginRedirect, DestinationFollowsRedirectThenRole) {
  const std::optional<QString> none;
  EXPECT_EQ(loginDestination(QStringLiteral("/painel/vendas"), StaffRole::Tenant),
            QStringLiteral("/painel/vendas"));
  // A master goes to /master even when the redirect names a tenant panel page. Only a redirect
  // under /master is kept for a master.
  EXPECT_EQ(loginDestination(QStringLiteral("/painel/vendas"), StaffRole::Master),
            QStringLiteral("/master"));
  EXPECT_EQ(loginDestination(QStringLiteral("/master/clientes"), StaffRole::Master),
            QStringLiteral("/master/clientes"));
  EXPECT_EQ(loginDestination(none, StaffRole::Tenant), QStringLiteral("/painel"));
  EXPECT_EQ(loginDestination(none, StaffRole::Master), QStringLiteral("/master"));
  // A user with no role gets no destination at all, not a default page.
  EXPECT_EQ(loginDestination(none, StaffRole::None), none);
}
