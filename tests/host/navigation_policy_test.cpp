/*
 * Tests three URL checks for the embedded web view. decideNavigation keeps a navigation inside,
 * hands it to the system or cancels it. bridgeAllowedFor decides which loaded documents may reach
 * the host bridge. openerMayOpen decides which addresses may be passed to the system opener.
 */
#include "host/navigation_policy.h"

#include <gtest/gtest.h>

using velatto::host::bridgeAllowedFor;
using velatto::host::decideNavigation;
using velatto::host::NavigationDecision;
using velatto::host::openerMayOpen;

// Only the app host of the custom scheme stays inside, along with about, blob and data. http,
// https, mailto and tel go outside, and everything else is cancelled, including other hosts of the
// custom scheme.
TEST(NavigationPolicy, DecidesByScheme) {
  const struct {
    const char *url;
    NavigationDecision decision;
  } cases[] = {
      {"velatto://app/", NavigationDecision::Inside},
      {"velatto://app/painel/vendas?x=1#y", NavigationDecision::Inside},
      {"velatto://outro/", NavigationDecision::Cancel},
      {"about:blank", NavigationDecision::Inside},
      {"blob:velatto://app/123", NavigationDecision::Inside},
      {"data:text/plain,oi", NavigationDecision::Inside},
      {"https://app.velatto.com.br/painel/perfil", NavigationDecision::OpenExternal},
      {"http://example.com", NavigationDecision::OpenExternal},
      {"mailto:contato@parque.com.br", NavigationDecision::OpenExternal},
      {"tel:+5511999999999", NavigationDecision::OpenExternal},
      {"file:///etc/passwd", NavigationDecision::Cancel},
      {"javascript:alert(1)", NavigationDecision::Cancel},
      {"ftp://example.com/x", NavigationDecision::Cancel},
      {"chrome://settings", NavigationDecision::Cancel},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(decideNavigation(QUrl(QString::fromUtf8(c.url))), c.decision) << c.url;
  }
}

// The bridge check is narrower than Inside: about, blob and data documents navigate inside but get
// no bridge. The scheme compare ignores case, as the uppercase case shows.
TEST(NavigationPolicy, OnlyOurOwnDocumentsGetTheBridge) {
  const struct {
    const char *url;
    bool allowed;
  } cases[] = {
      {"velatto://app/", true},
      {"velatto://app/painel/vendas?tenant=parque-demo", true},
      {"VELATTO://app/login", true},
      {"velatto://outro/", false},
      {"about:blank", false},
      {"about:srcdoc", false},
      {"blob:velatto://app/6f1c", false},
      {"data:text/html,<script>1</script>", false},
      {"https://app.velatto.com.br/", false},
      {"", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(bridgeAllowedFor(QUrl(QString::fromUtf8(c.url))), c.allowed) << c.url;
  }
}

TEST(NavigationPolicy, OpenerAcceptsOnlyWebMailAndPhoneAddresses) {
  EXPECT_TRUE(openerMayOpen(QUrl(QStringLiteral("https://app.velatto.com.br/master"))));
  EXPECT_TRUE(openerMayOpen(QUrl(QStringLiteral("mailto:a@b.c"))));
  EXPECT_TRUE(openerMayOpen(QUrl(QStringLiteral("tel:123"))));
  EXPECT_FALSE(openerMayOpen(QUrl(QStringLiteral("file:///tmp/x.pdf"))));
  // An https address with an empty host is refused, and so is the empty QUrl below.
  EXPECT_FALSE(openerMayOpen(QUrl(QStringLiteral("https:///no-host"))));
  EXPECT_FALSE(openerMayOpen(QUrl(QStringLiteral("velatto://app/"))));
  EXPECT_FALSE(openerMayOpen(QUrl()));
}
