/*
 * Tests the money helpers: rounding to cents, conversion to centavos, near-equality, pt-BR
 * currency text and reading typed amounts.
 */
#include "app/sales/common/money.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velatto::sales;

TEST(Money, RoundsHalfUpToCentsLikeThePage) {
  struct Case {
    double value;
    double expected;
  };
  // Ties round towards +infinity, so -0.125 becomes -0.12 rather than -0.13, while the currency
  // text below rounds ties away from zero.
  const Case cases[] = {
      {33.333333, 33.33},
      {0.125, 0.13},    // an exact half goes up
      {-0.125, -0.12},  // ... towards +infinity, also below zero
      {2.675, 2.68},    // 2.675 × 100 comes out as exactly 267.5
      {1.005, 1.0},     // 100.49999999999999: below the half
      {0.0049999999999999, 0.0},
  };
  for (const auto &c : cases) {
    EXPECT_DOUBLE_EQ(money::roundToCents(c.value), c.expected) << c.value;
  }
  EXPECT_EQ(money::toCentavos(19.99), 1999);
  EXPECT_EQ(money::toCentavos(0.285), 28);  // 28.499999999999996, as the page computes it
}

TEST(Money, AmountsWithinNineThousandthsAreEqual) {
  // The tolerance lies between 0.008 and 0.01.
  EXPECT_TRUE(money::sameAmount(100.0, 99.992));
  EXPECT_FALSE(money::sameAmount(100.0, 99.99));
}

TEST(Money, WritesPtBrCurrencyWithAPlainBlank) {
  struct Case {
    double value;
    const char *expected;
  };
  const Case cases[] = {
      {0, "R$ 0,00"},           {10, "R$ 10,00"},
      {1234.56, "R$ 1.234,56"}, {1234567.891, "R$ 1.234.567,89"},
      {999.999, "R$ 1.000,00"},  // the carry reaches the thousands
      {0.125, "R$ 0,13"},        // an exact tie rounds away from zero
      {1.005, "R$ 1,00"},        // the binary value is below the tie
      {-15.5, "-R$ 15,50"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(money::formatCurrency(c.value), QString::fromUtf8(c.expected)) << c.value;
  }
}

TEST(Money, ReadsTypedAmountsLikeParseFloatAfterTheFirstComma) {
  struct Case {
    const char *typed;
    double expected;
  };
  // Only the first comma becomes a point, and then a leading number is read. So 1.234,56 reads as
  // 1.234, a trailing e is dropped, and text such as R$ 10 or a minus sign gives 0.
  const Case cases[] = {
      {"15,5", 15.5},
      {"  7,25 reais", 7.25},
      {"1.234,56", 1.234},
      {"10,5,3", 10.5},
      {".5", 0.5},
      {"1e2", 100},
      {"2e", 2},
      {"abc", 0},
      {"", 0},
      {"-3", 0},
      {"R$ 10", 0},
      {"+4", 4},
  };
  for (const auto &c : cases) {
    EXPECT_DOUBLE_EQ(money::readTypedAmount(QString::fromUtf8(c.typed)), c.expected) << c.typed;
  }
  EXPECT_EQ(money::readTypedAmount(u"Infinity"), std::numeric_limits<double>::infinity());
  // Plain numbers drop a zero fraction and use a point.
  EXPECT_EQ(money::formatPlainNumber(12.5), QStringLiteral("12.5"));
  EXPECT_EQ(money::formatPlainNumber(10), QStringLiteral("10"));
}
