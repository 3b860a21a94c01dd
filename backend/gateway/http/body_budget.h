#pragma once

#include <QtGlobal>

namespace velatto::backend {

// The request-body bytes all connections together may hold at once: many slow uploads cannot add
// up to more memory than this (a request that would cross it is answered 503).
class BodyBudget {
 public:
  explicit BodyBudget(qint64 limit) : limit_(limit) {}

  [[nodiscard]] bool reserve(qint64 bytes) {
    if (bytes > limit_ - used_) return false;
    used_ += bytes;
    return true;
  }
  // For bytes already held (a body that arrived in one read): counted, never refused.
  void add(qint64 bytes) { used_ += bytes; }
  void release(qint64 bytes) { used_ = qMax<qint64>(0, used_ - bytes); }
  [[nodiscard]] qint64 used() const { return used_; }

 private:
  qint64 limit_;
  qint64 used_ = 0;
};

}  // namespace velatto::backend
