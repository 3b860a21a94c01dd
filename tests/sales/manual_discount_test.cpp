/*
 * Tests enterManualDiscount both directly on a draft and through the sale screen fixture. The
 * typed amount is read, rounded to cents and capped by the operator group's percentage unless a
 * permission lifts the cap. It is refused without the discount permission. On screen, the cap
 * follows the subtotal as lines leave, and the discount clears when the permission is lost.
 */
#include "app/sales/draft/manual_discount.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

using namespace velatto::sales;
using namespace sale_fixtures;
using velatto::platform::ToastKind;

TEST(ManualDiscount, TypedAmountsAreLimitedByTheOperatorsGroup) {
  struct Case {
    const char *name;
    QStringList permissions;
    std::optional<double> percent;
    const char *typed;
    double stored;
    std::optional<QString> warning;
  };
  const QStringList discount = {"venda.aplicar_desconto"};
  // Every case has one line of 100. A 10 % group caps at 10, no percentage caps at the subtotal,
  // and 12.5 % caps at 12.50, which 7,456 rounded to 7.46 stays under.
  const Case cases[] = {
      {"group limit of 10 %", discount, 10, "15,5", 10,
       QStringLiteral("Desconto limitado a R$ 10,00 (10%).")},
      {"above the limit allowed",
       {"venda.aplicar_desconto", "venda.apply_discount_above_limit"},
       10,
       "15,5",
       15.5,
       {}},
      {"no group percentage: up to the subtotal",
       discount,
       {},
       "150",
       100,
       QStringLiteral("Desconto limitado a R$ 100,00.")},
      {"within the limit, rounded to cents", discount, 12.5, "7,456", 7.46, {}},
      {"fractional percentage in the warning", discount, 12.5, "20", 12.5,
       QStringLiteral("Desconto limitado a R$ 12,50 (12.5%).")},
      {"unreadable text clears it", discount, 10, "abc", 0, {}},
  };
  for (const auto &c : cases) {
    SaleDraft draft;
    addLine(draft, "a", 100);
    // Set beforehand so the loop can check that entering an amount keeps the mode.
    draft.desconto.modo = DiscountMode::Substituir;
    const auto outcome = enterManualDiscount(draft, permissionsWith(c.permissions, c.percent),
                                             QString::fromUtf8(c.typed));
    EXPECT_FALSE(outcome.refused) << c.name;
    EXPECT_DOUBLE_EQ(draft.desconto.valor, c.stored) << c.name;
    EXPECT_EQ(outcome.warning, c.warning) << c.name;
    // The mode the operator chose survives a new amount.
    EXPECT_EQ(draft.desconto.modo, DiscountMode::Substituir) << c.name;
  }
}

TEST(ManualDiscount, WithoutThePermissionNothingChanges) {
  SaleDraft draft;
  addLine(draft, "a", 100);
  draft.desconto.valor = 3;
  const auto outcome = enterManualDiscount(draft, permissionsWith({}), u"10");
  EXPECT_TRUE(outcome.refused);
  EXPECT_EQ(outcome.error, QStringLiteral("Voce nao tem permissao para aplicar desconto."));
  EXPECT_DOUBLE_EQ(draft.desconto.valor, 3);
}

class ManualDiscountOnScreen : public ScreenTest {};

TEST_F(ManualDiscountOnScreen, FollowsTheSubtotalDownAsLinesGo) {
  openAs("t1", "u1", permissionsWith({"venda.aplicar_desconto"}, 10));
  const auto first = addTickets(1, 100);
  const auto second = addTickets(1, 100);
  screen().enterManualDiscount(QStringLiteral("20"));
  EXPECT_DOUBLE_EQ(screen().draft().desconto.valor, 20);

  // 10 % of two lines of 100 allows 20; each removal lowers the subtotal and the cap with it, to
  // 10 and then to 0.
  ASSERT_TRUE(screen().removeLine(second));
  EXPECT_DOUBLE_EQ(screen().draft().desconto.valor, 10);
  ASSERT_TRUE(screen().removeLine(first));
  EXPECT_DOUBLE_EQ(screen().draft().desconto.valor, 0);
}

TEST_F(ManualDiscountOnScreen, LosingThePermissionClearsItButALoadingSetDoesNot) {
  openAs("t1", "u1", permissionsWith({"venda.aplicar_desconto"}));
  addTickets(1, 100);
  screen().enterManualDiscount(QStringLiteral("30"));

  // A permission set that is still loading is not taken as a lost permission; only the loaded
  // empty set clears the discount.
  auto loading = permissionsWith({});
  loading.loading = true;
  screen().setPermissions(loading);
  EXPECT_DOUBLE_EQ(screen().draft().desconto.valor, 30);

  screen().setPermissions(permissionsWith({}));
  EXPECT_DOUBLE_EQ(screen().draft().desconto.valor, 0);
}

TEST_F(ManualDiscountOnScreen, LimitWarningAndRefusalReachTheOperator) {
  openAs("t1", "u1", permissionsWith({"venda.aplicar_desconto"}, 10));
  // Two tickets of 50 make a subtotal of 100, so 15,5 is capped at 10 with a warning toast; once
  // the permission is gone, any amount is refused with an error toast.
  addTickets(2, 50);
  screen().enterManualDiscount(QStringLiteral("15,5"));
  EXPECT_EQ(notifier_.texts(ToastKind::Warning),
            QStringList{QStringLiteral("Desconto limitado a R$ 10,00 (10%).")});

  screen().setPermissions(permissionsWith({}));
  screen().enterManualDiscount(QStringLiteral("1"));
  EXPECT_EQ(notifier_.texts(ToastKind::Error),
            QStringList{QStringLiteral("Voce nao tem permissao para aplicar desconto.")});
}
