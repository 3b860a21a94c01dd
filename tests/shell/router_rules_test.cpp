/*
 * Checks the shell's routing helpers: which links stay inside the app window, how other links
 * become addresses on the web panel, and what the guard shows for a path given the login state.
 */
#include "app/shell/router_rules.h"

#include <gtest/gtest.h>

using namespace velatto::shell;

// Only /, /login, /painel and /painel/vendas stay inside, with any trailing slash, query or
// fragment kept as written. An app-scheme link is reduced to its path, and any deeper or other
// path, or another host, yields nothing.
TEST(RouterRules, OnlyFourPathsStayInside) {
  const QUrl current(QStringLiteral("velatto://app/painel/vendas"));
  const struct {
    const char *url;
    std::optional<QString> inside;
  } cases[] = {
      {"/", QStringLiteral("/")},
      {"/login?redirect=%2Fpainel", QStringLiteral("/login?redirect=%2Fpainel")},
      {"/painel/", QStringLiteral("/painel/")},
      {"/painel/vendas#resumo", QStringLiteral("/painel/vendas#resumo")},
      {"velatto://app/painel", QStringLiteral("/painel")},
      {"/painel/perfil", std::nullopt},
      {"/master", std::nullopt},
      {"https://example.com/painel", std::nullopt},
      {"/painel/vendas/extra", std::nullopt},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(inAppTarget(QString::fromUtf8(c.url), current), c.inside) << c.url;
  }
}

// Relative and app-scheme links are rebuilt on the panel's host with path, query and fragment
// kept. Links with other schemes or hosts come back unchanged.
TEST(RouterRules, ExternalAddressesAreBuiltOnTheWebPanel) {
  const QUrl panel(QStringLiteral("https://app.velatto.com.br"));
  const QUrl origin(QStringLiteral("velatto://app"));
  const struct {
    const char *url;
    const char *opened;
  } cases[] = {
      {"/painel/perfil", "https://app.velatto.com.br/painel/perfil"},
      {"/master", "https://app.velatto.com.br/master"},
      {"velatto://app/painel?aba=2#x", "https://app.velatto.com.br/painel?aba=2#x"},
      {"https://docs.example.com/a", "https://docs.example.com/a"},
      {"mailto:contato@parque.com.br", "mailto:contato@parque.com.br"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(externalAddress(QString::fromUtf8(c.url), panel, origin).toString(),
              QString::fromUtf8(c.opened))
        << c.url;
  }
}

// The cases show that /login always gives the login screen, and that a signed-out visitor to a
// protected path gets a spinner while being replaced by /login. "/" for the tenant state is
// replaced by /painel/vendas, and the master state on the panel gets the non-staff screen.
TEST(RouterRules, GuardRoutesByLoginState) {
  const GuardState loading{true, false, false};
  const GuardState signedOut{false, false, false};
  const GuardState tenant{false, true, true};
  const GuardState master{false, true, false};
  const struct {
    const char *path;
    GuardState state;
    Screen screen;
    std::optional<QString> replaceWith;
  } cases[] = {
      {"/login", tenant, Screen::Login, std::nullopt},
      {"/painel/vendas", loading, Screen::Spinner, std::nullopt},
      {"/painel/vendas", signedOut, Screen::Spinner, QStringLiteral("/login")},
      {"/", tenant, Screen::Shell, QStringLiteral("/painel/vendas")},
      {"/painel", tenant, Screen::Shell, std::nullopt},
      {"/painel/vendas", master, Screen::NonStaff, std::nullopt},
  };
  for (const auto &c : cases) {
    const auto decision = guardRoute(QString::fromUtf8(c.path), c.state);
    EXPECT_EQ(decision.screen, c.screen) << c.path;
    EXPECT_EQ(decision.replaceWith, c.replaceWith) << c.path;
  }
}
