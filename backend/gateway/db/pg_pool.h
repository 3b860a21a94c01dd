#pragma once

#include "gateway/db/pg_connection.h"

#include <QCoroTask>
#include <QObject>

#include <deque>
#include <expected>
#include <memory>
#include <vector>

namespace velatto::backend {

// A fixed set of asynchronous connections; callers queue for a free one, so no request ever
// waits on the event loop for the database.
class PgPool : public QObject {
  Q_OBJECT

 public:
  static std::expected<std::unique_ptr<PgPool>, QString> open(const QByteArray &connInfo, int size);

  // Runs the statements as one pipeline on the next free connection.
  QCoro::Task<PgOutcome> run(QList<PgStatement> statements);

 private:
  PgPool() = default;
  QCoro::Task<PgConnection *> acquire();
  void release(PgConnection *connection);

  std::vector<std::unique_ptr<PgConnection>> connections_;
  std::vector<PgConnection *> idle_;
  std::deque<std::shared_ptr<Completion<PgConnection *>>> waiters_;
};

}  // namespace velatto::backend
