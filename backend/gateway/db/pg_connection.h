#pragma once

#include "gateway/db/pg_types.h"
#include "gateway/support/completion.h"

#include <QCoroTask>
#include <QObject>
#include <QSocketNotifier>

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
  // Re-establishes a broken connection; false if the server cannot be reached.
  bool reconnect();

 private:
  PgConnection(pg_conn *connection, QByteArray connInfo);
  bool prepareSocket();
  void onReadable();
  void onWritable();
  void flushOutput();
  void failJob(const QString &message);
  void finishJob();

  struct Job {
    QList<PgRows> results;
    std::optional<PgError> error;
    std::shared_ptr<Completion<PgOutcome>> completion;
  };

  pg_conn *connection_ = nullptr;
  QByteArray connInfo_;
  std::unique_ptr<QSocketNotifier> readNotifier_;
  std::unique_ptr<QSocketNotifier> writeNotifier_;
  std::optional<Job> job_;
};

}  // namespace velatto::backend
