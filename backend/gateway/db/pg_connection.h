#pragma once

#include "gateway/db/pg_types.h"
#include "gateway/support/completion.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSocketNotifier>

#include <deque>

#include <expected>
#include <memory>

struct pg_conn;

namespace velatto::backend {

// One asynchronous libpq connection in pipeline mode, driven by socket notifiers on the event
// loop. All statements of one run() travel in a single round trip and share one implicit
// transaction: settings made with set_config(..., true) last until its end, and the first error
// rolls everything back.
class PgConnection : public QObject {
  Q_OBJECT

 public:
  static std::expected<std::unique_ptr<PgConnection>, QString> open(const QByteArray &connInfo);
  ~PgConnection() override;

  // One run at a time (the pool guarantees it).
  QCoro::Task<PgOutcome> run(QList<PgStatement> statements);

  [[nodiscard]] bool isHealthy() const;
  // Re-establishes a broken connection without blocking; false if the server cannot be reached.
  QCoro::Task<bool> reconnect();

 private:
  PgConnection(pg_conn *connection, QByteArray connInfo);
  bool prepareSocket();
  void onReadable();
  void onWritable();
  void flushOutput();
  void failJob(const QString &message);
  void finishJob();
  void dropConnection();
  void forgetPrepared(const QByteArray &sql);

  // One command sent in the pipeline: a statement whose result is kept, or the preparation of
  // a statement (its result is only checked).
  struct Command {
    bool isPrepare = false;
    QByteArray sql;
  };
  struct Job {
    QList<PgRows> results;
    std::optional<PgError> error;
    std::shared_ptr<Completion<PgOutcome>> completion;
    std::deque<Command> commands;
  };
  static constexpr qsizetype kMaxPreparedStatements = 1000;
  static constexpr qsizetype kMaxPreparedStatementBytes = 8 * 1024;
  static constexpr qsizetype kMaxPreparedBytes = 2 * 1024 * 1024;

  pg_conn *connection_ = nullptr;
  QByteArray connInfo_;
  std::unique_ptr<QSocketNotifier> readNotifier_;
  std::unique_ptr<QSocketNotifier> writeNotifier_;
  std::optional<Job> job_;
  QHash<QByteArray, QByteArray> prepared_;  // statement text -> prepared name
  qsizetype preparedBytes_ = 0;             // statement text held prepared
  quint64 statementsNamed_ = 0;
};

}  // namespace velatto::backend
