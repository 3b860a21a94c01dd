/*
 * Keeps one token bucket per key and refills it lazily from the clock whenever the key is touched.
 * take spends a token or reports the whole seconds to wait, and refund gives one back. Full
 * buckets are pruned only when the table reaches kMaxKeys.
 */
#include "gateway/auth/attempt_throttle.h"

#include <algorithm>
#include <cmath>

namespace velatto::backend {

void AttemptThrottle::refill(Bucket &bucket, qint64 nowMs) const {
  // A clock that goes back adds nothing. For example, 3000 ms elapsed with refillMs 6000 adds 0.5
  // token, capped at burst.
  const qint64 elapsed = std::max<qint64>(0, nowMs - bucket.updatedMs);
  bucket.tokens = std::min(rule_.burst, bucket.tokens + double(elapsed) / double(rule_.refillMs));
  bucket.updatedMs = nowMs;
}

void AttemptThrottle::forgetFullBuckets(qint64 nowMs) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    refill(*it, nowMs);
    it = it->tokens >= rule_.burst ? buckets_.erase(it) : std::next(it);
  }
}

std::expected<void, qint64> AttemptThrottle::take(const QString &key) {
  const qint64 now = clock_.nowMs();
  auto it = buckets_.find(key);
  if (it == buckets_.end()) {
    if (buckets_.size() >= kMaxKeys) forgetFullBuckets(now);
    // Once pruning cannot make room, a new key waits refillMs / 1000 + 1 seconds, which is 7 with
    // the default rule.
    if (buckets_.size() >= kMaxKeys) return std::unexpected(rule_.refillMs / 1000 + 1);
    it = buckets_.insert(key, Bucket{rule_.burst, now});
  }
  refill(*it, now);
  if (it->tokens < 1) {
    // For example, 0.25 tokens left with refillMs 6000 is missing 4500 ms, which rounds up to 5
    // seconds.
    const double missingMs = (1 - it->tokens) * double(rule_.refillMs);
    return std::unexpected(qint64(std::ceil(missingMs / 1000)));
  }
  it->tokens -= 1;
  return {};
}

void AttemptThrottle::refund(const QString &key) {
  const auto it = buckets_.find(key);
  if (it == buckets_.end()) return;
  refill(*it, clock_.nowMs());
  // Capped at burst, so refunding more often than taking cannot bank extra attempts.
  it->tokens = std::min(rule_.burst, it->tokens + 1);
}

}  // namespace velatto::backend
