/*
 * Holds four AttemptThrottles and picks the per-account and per-address pair for each Kind. An
 * attempt must pass both throttles, and a success gives back the tokens of both.
 */
#include "gateway/auth/guess_limits.h"

namespace velatto::backend {

GuessLimits::GuessLimits(const platform::Clock &clock)
    : signInByAccount_(clock, {10, 6000}),
      signInByAddress_(clock, {30, 2000}),
      maintenanceOverall_(clock, {60, 1000}),
      maintenanceByAddress_(clock, {10, 6000}) {}

AttemptThrottle &GuessLimits::byAccount(Kind kind) {
  return kind == Kind::SignIn ? signInByAccount_ : maintenanceOverall_;
}

AttemptThrottle &GuessLimits::byAddress(Kind kind) {
  return kind == Kind::SignIn ? signInByAddress_ : maintenanceByAddress_;
}

std::expected<void, qint64> GuessLimits::take(Kind kind, const QString &account,
                                              const QString &address) {
  // The account check runs first. When the address then refuses, the account token just taken is
  // refunded, so a refused attempt costs the account nothing.
  if (auto taken = byAccount(kind).take(account); !taken) return taken;
  if (auto taken = byAddress(kind).take(address); !taken) {
    byAccount(kind).refund(account);
    return taken;
  }
  return {};
}

void GuessLimits::succeeded(Kind kind, const QString &account, const QString &address) {
  byAccount(kind).refund(account);
  byAddress(kind).refund(address);
}

}  // namespace velatto::backend
