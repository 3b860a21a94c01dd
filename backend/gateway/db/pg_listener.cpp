/*
 * Keeps one connection that LISTENs on a fixed set of channels and emits each notification with
 * its payload. open connects synchronously and fails outright. Later, when the connection is lost,
 * it is closed and a one-second single-shot timer retries asynchronously. Each successful retry
 * reissues the LISTEN commands and emits reconnected, and retries repeat until one succeeds.
 */
#include "gateway/db/pg_listener.h"
#include "gateway/db/pg_connect.h"
#include "gateway/db/pg_types.h"

#include <libpq-fe.h>

namespace velatto::backend {

std::expected<std::unique_ptr<PgListener>, QString> PgListener::open(const QByteArray &connInfo,
                                                                     QByteArrayList channels) {
  std::unique_ptr<PgListener> listener(new PgListener(connInfo, std::move(channels)));
  if (auto connected = listener->connectAndListen(); !connected) {
    return std::unexpected(connected.error());
  }
  return listener;
}

PgListener::PgListener(QByteArray connInfo, QByteArrayList channels)
    : connInfo_(std::move(connInfo)), channels_(std::move(channels)) {
  retry_.setInterval(1000);
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, [this] { reconnect(); });
}

PgListener::~PgListener() {
  notifier_.reset();
  if (connection_) PQfinish(connection_);
}

std::expected<void, QString> PgListener::connectAndListen() {
  auto connection = openPgConnection(connInfo_);
  if (!connection) return std::unexpected(connection.error());
  return listenOn(*connection);
}

// Sends the LISTEN commands (their results are read with the notifications) and watches the
// socket; takes ownership of `connection`.
std::expected<void, QString> PgListener::listenOn(PGconn *connection) {
  notifier_.reset();
  if (connection_) PQfinish(connection_);
  connection_ = connection;
  QByteArray sql;
  for (const QByteArray &channel : channels_) {
    // Each channel is quoted as an identifier, so names with capitals or spaces keep their form
    // and cannot end the statement early.
    char *quoted = PQescapeIdentifier(connection_, channel.constData(), size_t(channel.size()));
    sql += QByteArray("LISTEN ") + quoted + ';';
    PQfreemem(quoted);
  }
  // All LISTEN commands go in one simple-protocol string; their results are read later in
  // onReadable, not waited on here.
  if (PQsendQuery(connection_, sql.constData()) != 1) {
    QString message = QString::fromUtf8(PQerrorMessage(connection_)).trimmed();
    PQfinish(connection_);
    connection_ = nullptr;
    return std::unexpected(message);
  }
  notifier_ = std::make_unique<QSocketNotifier>(PQsocket(connection_), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &PgListener::onReadable);
  return {};
}

QCoro::Task<> PgListener::reconnect() {
  const PgConnectResult connected =
      co_await connectPgAsync(connInfo_, std::chrono::milliseconds(5000));
  // A failed listenOn has already closed its connection, so only the timer needs restarting.
  if (!connected.connection || !listenOn(connected.connection)) {
    retry_.start();
    co_return;
  }
  emit reconnected();
}

void PgListener::lost() {
  notifier_.reset();
  if (connection_) PQfinish(connection_);
  connection_ = nullptr;
  retry_.start();
}

void PgListener::onReadable() {
  // A failed read or a bad status means the server went away, so the connection is dropped and the
  // retry timer started.
  if (PQconsumeInput(connection_) != 1 || PQstatus(connection_) != CONNECTION_OK) {
    lost();
    return;
  }
  // Results are taken only while libpq holds them complete, so this loop never blocks.
  while (!PQisBusy(connection_)) {
    PGresult *result = PQgetResult(connection_);
    if (!result) break;
    PQclear(result);  // the LISTEN commands' own results
  }
  // Every queued notification is emitted; it is freed first because its fields were already copied
  // into byte arrays.
  while (PGnotify *notification = PQnotifies(connection_)) {
    const QByteArray channel(notification->relname);
    const QByteArray payload(notification->extra);
    PQfreemem(notification);
    emit notified(channel, payload);
  }
}

}  // namespace velatto::backend
