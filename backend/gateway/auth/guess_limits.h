#pragma once

#include "gateway/auth/attempt_throttle.h"

namespace velatto::backend {

// Throttles password guesses, each a bcrypt in the database: password grants per e-mail and per
// client address, maintenance-password checks overall (there is one such password) and per
// address. Attempts that succeed give their tokens back.
//
//   sign-in:      10 at once per e-mail, then 1 per 6 s;  30 at once per address, then 1 per 2 s
//   maintenance:  60 at once overall, then 1 per s;       10 at once per address, then 1 per 6 s
class GuessLimits {
 public:
  enum class Kind { SignIn, MaintenancePassword };

  explicit GuessLimits(const platform::Clock &clock);

  // One attempt for the account and the address; when refused, the seconds to wait.
  std::expected<void, qint64> take(Kind kind, const QString &account, const QString &address);
  void succeeded(Kind kind, const QString &account, const QString &address);

 private:
  AttemptThrottle &byAccount(Kind kind);
  AttemptThrottle &byAddress(Kind kind);

  AttemptThrottle signInByAccount_;
  AttemptThrottle signInByAddress_;
  AttemptThrottle maintenanceOverall_;
  AttemptThrottle maintenanceByAddress_;
};

}  // namespace velatto::backend
