/*
 * Checks the pure token helpers against a fixed clock: decoding a JWT payload, expiry with a 30 s
 * margin, clock-skew parsing and derivation, accepted roles and tenant claims, picking a newer
 * token, and telling staff routes apart. None of them touch storage or the network, so each case
 * is a plain input and expected output.
 */
#include "app/backend/token_rules.h"
#include "app/backend/jwt.h"
#include "jwt_maker.h"

#include <gtest/gtest.h>

using namespace velatto::backend;
using velatto::testing::makeJwt;
using velatto::testing::tokenExpiringAt;

namespace {

// A fixed time in milliseconds keeps the expiry results the same on every run; kNowS is the same
// instant in seconds, as JWT exp claims use.
constexpr qint64 kNowMs = 1'765'000'000'000;
constexpr qint64 kNowS = kNowMs / 1000;

}  // namespace

// A payload needs exactly three dot-separated parts and a middle part that decodes to a JSON
// object. The bad cases are two parts, four parts, invalid characters in the middle, a middle that
// is not JSON, and an empty string.
TEST(Jwt, PayloadNeedsThreePartsAndDecodableJson) {
  const auto token = makeJwt({{"sub", "u1"}, {"role", "anon"}});
  ASSERT_TRUE(jwtPayload(token).has_value());
  EXPECT_EQ(jwtPayload(token)->value("sub").toString(), "u1");

  const auto parts = token.split('.');
  for (const QString &bad :
       {parts[0] + '.' + parts[1], token + ".extra", parts[0] + ".!!!." + parts[2],
        parts[0] + ".bm90IGpzb24." + parts[2], QString()}) {
    EXPECT_FALSE(jwtPayload(bad).has_value()) << bad.toStdString();
  }
}

// A token counts as expired when 30 s or less remain, so 31 s passes and exactly 30 s does not.
// secondsLeft is 0 for a past exp, a missing exp, an exp given as text, or a token that is not a
// JWT.
TEST(TokenRules, ExpiryKeepsA30SecondMargin) {
  struct Case {
    const char *name;
    QString token;
    bool expired;
    qint64 secondsLeft;
  };
  const Case cases[] = {
      {"31 s left", tokenExpiringAt(kNowS + 31), false, 31},
      {"exactly 30 s left", tokenExpiringAt(kNowS + 30), true, 30},
      {"already past", tokenExpiringAt(kNowS - 5), true, 0},
      {"no exp claim", makeJwt({{"role", "authenticated"}}), true, 0},
      {"exp as text", makeJwt({{"exp", QString::number(kNowS + 999)}}), true, 0},
      {"not a JWT", QStringLiteral("opaque-token"), true, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(tokens::isExpired(c.token, kNowMs), c.expired) << c.name;
    EXPECT_EQ(tokens::secondsLeft(c.token, kNowMs), c.secondsLeft) << c.name;
  }
}

TEST(TokenRules, ClockSkewShiftsServerTime) {
  // The workstation runs 2 minutes behind the server: a token with 60 s left by local time is
  // already expired by server time.
  const auto token = tokenExpiringAt(kNowS + 60);
  // A positive skew means the server runs ahead: serverNowMs adds 120000 ms, which moves "now"
  // past an exp only 60 s away.
  const auto skew = tokens::parseClockSkewMs(QStringLiteral("120000"));
  EXPECT_FALSE(tokens::isExpired(token, tokens::serverNowMs(kNowMs, 0)));
  EXPECT_TRUE(tokens::isExpired(token, tokens::serverNowMs(kNowMs, skew)));

  // A missing, non-numeric or empty stored value gives 0 skew, and a negative value is accepted as
  // it is.
  for (const auto &[stored, expected] :
       std::vector<std::pair<std::optional<QString>, qint64>>{{std::nullopt, 0},
                                                              {QStringLiteral("abc"), 0},
                                                              {QStringLiteral(""), 0},
                                                              {QStringLiteral("-1500"), -1500}}) {
    EXPECT_EQ(tokens::parseClockSkewMs(stored), expected);
  }
  // The skew is the iat claim minus local now, 3 s ahead giving 3000 ms; a token with no iat gives
  // none.
  const auto issued = makeJwt({{"iat", kNowS + 3}, {"exp", kNowS + 900}});
  EXPECT_EQ(tokens::clockSkewFromToken(issued, kNowMs), 3000);
  EXPECT_FALSE(tokens::clockSkewFromToken(tokenExpiringAt(kNowS), kNowMs).has_value());
}

// The role must match one of three lowercase names exactly, so a capitalised name, an empty name
// or a missing claim is refused. An empty tenant_id counts as no tenant.
TEST(TokenRules, AcceptableRolesAndTenant) {
  for (const auto *role : {"authenticated", "anon", "service_role"})
    EXPECT_TRUE(tokens::hasAcceptableRole(makeJwt({{"role", role}}))) << role;
  for (const auto *role : {"admin", "", "Authenticated"})
    EXPECT_FALSE(tokens::hasAcceptableRole(makeJwt({{"role", role}}))) << role;
  EXPECT_FALSE(tokens::hasAcceptableRole(makeJwt({})));

  EXPECT_EQ(tokens::tenantIdOf(makeJwt({{"tenant_id", "t1"}})), QStringLiteral("t1"));
  EXPECT_FALSE(tokens::tenantIdOf(makeJwt({{"tenant_id", ""}})).has_value());
}

// A candidate is returned only when it is present, differs from the token already used, and is not
// expired; 10 s left falls inside the 30 s margin.
TEST(TokenRules, NewerTokenMustDifferAndBeFresh) {
  const auto used = tokenExpiringAt(kNowS + 600);
  const auto other = tokenExpiringAt(kNowS + 900);
  EXPECT_EQ(tokens::newerToken(other, used, kNowMs), other);
  EXPECT_FALSE(tokens::newerToken(used, used, kNowMs).has_value());
  EXPECT_FALSE(tokens::newerToken(tokenExpiringAt(kNowS + 10), used, kNowMs).has_value());
  EXPECT_FALSE(tokens::newerToken(std::nullopt, used, kNowMs).has_value());
}

// Matching is by prefix at the start of the path, so "/masterclass" counts and "/loja/painel" does
// not.
TEST(TokenRules, StaffRoutes) {
  for (const auto *path : {"/painel", "/painel/vendas", "/master/clientes", "/masterclass"})
    EXPECT_TRUE(tokens::isStaffRoute(QString::fromUtf8(path))) << path;
  for (const auto *path : {"/", "/login", "/loja/painel", ""})
    EXPECT_FALSE(tokens::isStaffRoute(QString::fromUtf8(path))) << path;
}
