#include "gateway/db/pg_pool.h"

#include <algorithm>

namespace velatto::backend {

std::expected<std::unique_ptr<PgPool>, QString> PgPool::open(const QByteArray &connInfo, int size) {
  std::unique_ptr<PgPool> pool(new PgPool());
  for (int i = 0; i < size; ++i) {
    auto connection = PgConnection::open(connInfo);
    if (!connection) return std::unexpected(connection.error());
    pool->idle_.push_back(connection->get());
    pool->connections_.push_back(std::move(*connection));
  }
  return pool;
}

QCoro::Task<PgConnection *> PgPool::acquire() {
  if (!idle_.empty()) {
    // A live connection first: a dropped one costs a reconnect.
    auto it = std::find_if(idle_.rbegin(), idle_.rend(),
                           [](PgConnection *candidate) { return candidate->isHealthy(); });
    PgConnection *connection = it == idle_.rend() ? idle_.back() : *it;
    idle_.erase(std::find(idle_.begin(), idle_.end(), connection));
    co_return connection;
  }
  auto waiter = Completion<PgConnection *>::make();
  waiters_.push_back(waiter);
  co_return co_await untilComplete(waiter);
}

void PgPool::release(PgConnection *connection) {
  if (!waiters_.empty()) {
    auto waiter = std::move(waiters_.front());
    waiters_.pop_front();
    waiter->complete(connection);
    return;
  }
  idle_.push_back(connection);
}

QCoro::Task<PgOutcome> PgPool::run(QList<PgStatement> statements) {
  PgConnection *connection = co_await acquire();
  // A connection the server closed (restart, crash) is opened again before use, without
  // blocking; nothing was sent on it, so the request is not lost to a stale connection.
  if (!connection->isHealthy()) {
    const bool reconnected = co_await connection->reconnect();
    if (!reconnected) {
      release(connection);
      co_return std::unexpected(
          PgError::connection(QStringLiteral("database connection unavailable")));
    }
  }
  PgOutcome outcome = co_await connection->run(std::move(statements));
  release(connection);
  co_return outcome;
}

}  // namespace velatto::backend
