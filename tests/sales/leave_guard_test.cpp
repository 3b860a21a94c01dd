/*
 * Checks which clicked links the leave guard intercepts and which of those need a confirmation
 * before leaving the sales screen, then which flag combinations make the guard active.
 */
#include "app/sales/draft/leave_guard.h"

#include <gtest/gtest.h>

using namespace velatto::sales;

TEST(LeaveGuard, DecidesWhichLinksNeedTheQuestion) {
  const QUrl current(QStringLiteral("velatto://app/painel/vendas?tipoProduto=hospedagem#topo"));
  struct Case {
    const char *href;
    const char *target;
    bool download;
    bool intercepted;
    bool asks;
  };
  // Intercepted: same-window links that are not downloads, fragment-only anchors, javascript: or
  // empty. Among those, only a link that differs from the current address in its fragment alone
  // skips the question; the exact same address still asks.
  const Case cases[] = {
      {"/painel/pedidos", "", false, true, true},
      {"/painel/vendas?tipoProduto=ingressos", "", false, true, true},
      {"/painel/vendas?tipoProduto=hospedagem#resumo", "", false, true,
       false},                                                                // only the fragment
      {"/painel/vendas?tipoProduto=hospedagem#topo", "", false, true, true},  // the same address
      {"https://velatto.com.br/ajuda", "_blank", false, false, false},
      {"/voucher.pdf", "", true, false, false},
      {"#resumo", "", false, false, false},
      {"javascript:void(0)", "", false, false, false},
      {"", "", false, false, false},
      {"/painel", "_self", false, true, true},
  };
  for (const auto &c : cases) {
    const leave_guard::LinkClick link{QString::fromLatin1(c.href), QString::fromLatin1(c.target),
                                      c.download};
    EXPECT_EQ(leave_guard::intercepts(link), c.intercepted) << c.href;
    if (c.intercepted) {
      EXPECT_EQ(leave_guard::needsConfirmation(current, link), c.asks) << c.href;
    }
  }
  // The guard is active when either of the first two flags is set, unless the third one is set.
  EXPECT_TRUE(leave_guard::isActive(true, false, false));
  EXPECT_TRUE(leave_guard::isActive(true, true, false));
  EXPECT_TRUE(leave_guard::isActive(false, true, false));  // a sale being written
  EXPECT_FALSE(leave_guard::isActive(true, false, true));
  EXPECT_FALSE(leave_guard::isActive(false, false, false));
}
