#pragma once

#include "app/platform/clock.h"

#include <QHash>
#include <QString>

#include <expected>

namespace velatto::backend {

// A token bucket per key (an e-mail, an address) for attempts that each cost a bcrypt. An
// attempt takes a token before it runs and gives it back when it succeeds, so only failures and
// attempts still in flight count: a flood of parallel guesses is bounded as well as a slow one.
class AttemptThrottle {
 public:
  struct Rule {
    double burst = 10;       // attempts allowed at once
    qint64 refillMs = 6000;  // one attempt comes back after this long
  };

  AttemptThrottle(const platform::Clock &clock, Rule rule) : clock_(clock), rule_(rule) {}

  // Takes one attempt from `key`; when none is left, the whole seconds until one comes back.
  std::expected<void, qint64> take(const QString &key);
  void refund(const QString &key);

 private:
  struct Bucket {
    double tokens = 0;
    qint64 updatedMs = 0;
  };
  void refill(Bucket &bucket, qint64 nowMs) const;
  void forgetFullBuckets(qint64 nowMs);

  // Full buckets are forgotten when this many keys are known; past it even after that (every
  // key is busy), new keys wait like an empty bucket.
  static constexpr qsizetype kMaxKeys = 100000;

  const platform::Clock &clock_;
  Rule rule_;
  QHash<QString, Bucket> buckets_;
};

}  // namespace velatto::backend
