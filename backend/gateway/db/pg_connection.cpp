#include "gateway/db/pg_connection.h"

#include "gateway/db/pg_connect.h"

#include <libpq-fe.h>

#include <vector>

namespace velatto::backend {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{5000};

}  // namespace

std::expected<std::unique_ptr<PgConnection>, QString> PgConnection::open(
    const QByteArray &connInfo) {
  auto connection = openPgConnection(connInfo);
  if (!connection) return std::unexpected(connection.error());
  std::unique_ptr<PgConnection> wrapper(new PgConnection(*connection, connInfo));
  if (!wrapper->prepareSocket()) {
    return std::unexpected(QString::fromUtf8(PQerrorMessage(*connection)).trimmed());
  }
  return wrapper;
}

PgConnection::PgConnection(PGconn *connection, QByteArray connInfo)
    : connection_(connection), connInfo_(std::move(connInfo)) {}

PgConnection::~PgConnection() {
  readNotifier_.reset();
  writeNotifier_.reset();
  if (connection_) PQfinish(connection_);
}

bool PgConnection::prepareSocket() {
  readNotifier_.reset();
  writeNotifier_.reset();
  if (PQsetnonblocking(connection_, 1) != 0) return false;
  if (PQpipelineStatus(connection_) == PQ_PIPELINE_OFF && PQenterPipelineMode(connection_) != 1) {
    return false;
  }
  const int socket = PQsocket(connection_);
  if (socket < 0) return false;
  readNotifier_ = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
  connect(readNotifier_.get(), &QSocketNotifier::activated, this, &PgConnection::onReadable);
  writeNotifier_ = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
  writeNotifier_->setEnabled(false);
  connect(writeNotifier_.get(), &QSocketNotifier::activated, this, &PgConnection::onWritable);
  return true;
}

bool PgConnection::isHealthy() const {
  return connection_ && PQstatus(connection_) == CONNECTION_OK;
}

QCoro::Task<bool> PgConnection::reconnect() {
  dropConnection();
  const PgConnectResult connected = co_await connectPgAsync(connInfo_, kConnectTimeout);
  if (!connected.connection) co_return false;
  if (connection_) PQfinish(connection_);  // (never: one user at a time, but never leak)
  connection_ = connected.connection;
  prepared_.clear();  // a new session knows none of the old statements
  preparedBytes_ = 0;
  if (!prepareSocket()) {
    dropConnection();
    co_return false;
  }
  co_return true;
}

void PgConnection::forgetPrepared(const QByteArray &sql) {
  if (prepared_.remove(sql) > 0) preparedBytes_ -= sql.size();
}

// Closes the connection; the pool opens a new one before its next use.
void PgConnection::dropConnection() {
  readNotifier_.reset();
  writeNotifier_.reset();
  if (connection_) PQfinish(connection_);
  connection_ = nullptr;
}

QCoro::Task<PgOutcome> PgConnection::run(QList<PgStatement> statements) {
  auto completion = Completion<PgOutcome>::make();
  if (job_ || !isHealthy()) {
    co_return std::unexpected(
        PgError::connection(QStringLiteral("database connection unavailable")));
  }
  // libpq sends parameters as C strings: a NUL inside one would cut it short unnoticed. The
  // server refuses the byte in text, so it is refused here with the server's own error.
  for (const PgStatement &statement : statements) {
    for (const auto &param : statement.params) {
      if (param && param->contains('\0')) {
        co_return std::unexpected(PgError{
            "22021", QStringLiteral("invalid byte sequence for encoding \"UTF8\": 0x00"), {}, {}});
      }
    }
  }
  job_ = Job{{}, std::nullopt, completion, {}};
  for (const PgStatement &statement : statements) {
    std::vector<const char *> values;
    values.reserve(static_cast<size_t>(statement.params.size()));
    for (const auto &param : statement.params) {
      values.push_back(param ? param->constData() : nullptr);
    }
    const int count = static_cast<int>(values.size());
    // Each statement text is prepared once per connection, so repeated request shapes skip the
    // server's parse and plan. The cache is bounded in count and in size (the server keeps a
    // parse tree per statement, so distinct long shapes would grow its memory); long texts and
    // those past the bound go unnamed.
    QByteArray name = prepared_.value(statement.sql);
    bool sent = true;
    if (name.isEmpty() && prepared_.size() < kMaxPreparedStatements &&
        statement.sql.size() <= kMaxPreparedStatementBytes &&
        preparedBytes_ + statement.sql.size() <= kMaxPreparedBytes) {
      name = "velatto_" + QByteArray::number(++statementsNamed_);
      sent = PQsendPrepare(connection_, name.constData(), statement.sql.constData(), count,
                           nullptr) == 1;
      prepared_.insert(statement.sql, name);
      preparedBytes_ += statement.sql.size();
      job_->commands.push_back(Command{true, statement.sql});
    }
    if (sent) {
      sent = name.isEmpty() ? PQsendQueryParams(connection_, statement.sql.constData(), count,
                                                nullptr, values.data(), nullptr, nullptr, 0) == 1
                            : PQsendQueryPrepared(connection_, name.constData(), count,
                                                  values.data(), nullptr, nullptr, 0) == 1;
      job_->commands.push_back(Command{false, {}});
    }
    if (!sent) {
      failJob(QString::fromUtf8(PQerrorMessage(connection_)).trimmed());
      co_return co_await untilComplete(completion);
    }
  }
  if (PQpipelineSync(connection_) != 1) {
    failJob(QString::fromUtf8(PQerrorMessage(connection_)).trimmed());
  } else {
    flushOutput();
  }
  co_return co_await untilComplete(completion);
}

void PgConnection::flushOutput() {
  const int pending = PQflush(connection_);
  if (pending < 0) {
    failJob(QString::fromUtf8(PQerrorMessage(connection_)).trimmed());
    return;
  }
  if (writeNotifier_) writeNotifier_->setEnabled(pending == 1);
}

void PgConnection::onWritable() {
  if (!job_) {
    writeNotifier_->setEnabled(false);
    return;
  }
  flushOutput();
}

void PgConnection::onReadable() {
  if (!job_) {
    // Idle, yet the server spoke: it is going away (a restart, a crash) or sent a notice. A
    // closed connection is dropped now rather than found dead by the next request.
    if (PQconsumeInput(connection_) != 1 || PQstatus(connection_) != CONNECTION_OK)
      dropConnection();
    return;
  }
  if (PQconsumeInput(connection_) != 1) {
    failJob(QString::fromUtf8(PQerrorMessage(connection_)).trimmed());
    return;
  }
  while (job_ && !PQisBusy(connection_)) {
    PGresult *result = PQgetResult(connection_);
    if (!result) continue;  // end of one statement's results
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_PIPELINE_SYNC) {
      PQclear(result);
      finishJob();
      return;
    }
    const Command command = job_->commands.empty() ? Command{} : job_->commands.front();
    if (!job_->commands.empty()) job_->commands.pop_front();
    if (status == PGRES_PIPELINE_ABORTED) {
      if (command.isPrepare) forgetPrepared(command.sql);  // never reached the server
    } else if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
      if (!command.isPrepare && !job_->error) job_->results.append(PgRows::fromResult(result));
    } else {
      if (command.isPrepare) forgetPrepared(command.sql);
      if (!job_->error) job_->error = PgError::fromResult(result);
    }
    PQclear(result);
  }
  if (connection_ && PQstatus(connection_) == CONNECTION_BAD) {
    failJob(QStringLiteral("database connection lost"));
  }
}

void PgConnection::failJob(const QString &message) {
  if (!job_) return;
  if (!job_->error) job_->error = PgError::connection(message);
  // The pipeline state is unknown after a transport failure: drop the connection; the pool
  // reconnects it before its next use.
  dropConnection();
  finishJob();
}

void PgConnection::finishJob() {
  if (!job_) return;
  Job job = std::move(*job_);
  job_.reset();
  if (writeNotifier_) writeNotifier_->setEnabled(false);
  if (job.error) {
    job.completion->complete(std::unexpected(*job.error));
  } else {
    job.completion->complete(std::move(job.results));
  }
}

}  // namespace velatto::backend
