#include "gateway/db/pg_pool.h"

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
    PgConnection *connection = idle_.back();
    idle_.pop_back();
    co_return connection;
  }
  auto waiter = Completion<PgConnection *>::make();
  waiters_.push_back(waiter);
  co_return co_await untilComplete(waiter);
}

void PgPool::release(PgConnection *connection) {
  if (!connection->isHealthy()) connection->reconnect();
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
  PgOutcome outcome = co_await connection->run(std::move(statements));
  release(connection);
  co_return outcome;
}

}  // namespace velatto::backend
