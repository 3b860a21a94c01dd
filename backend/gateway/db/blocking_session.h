#pragma once

#include "gateway/db/pg_types.h"

#include <expected>
#include <memory>

struct pg_conn;

namespace velatto::backend {

// A plain synchronous connection for work done before the gateway serves (migrations, seed,
// schema introspection): nothing else is waiting on the event loop then.
class BlockingSession {
 public:
  static std::expected<std::unique_ptr<BlockingSession>, QString> open(const QByteArray &connInfo);
  ~BlockingSession();
  BlockingSession(const BlockingSession &) = delete;
  BlockingSession &operator=(const BlockingSession &) = delete;

  // Simple-protocol execution: several statements allowed, the last result is returned.
  std::expected<PgRows, PgError> execute(const QByteArray &sql);
  std::expected<PgRows, PgError> execute(const PgStatement &statement);

 private:
  explicit BlockingSession(pg_conn *connection) : connection_(connection) {}
  pg_conn *connection_;
};

}  // namespace velatto::backend
