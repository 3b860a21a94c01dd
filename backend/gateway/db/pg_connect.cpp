/*
 * Opens a libpq connection on the event loop by alternating PQconnectPoll with a coroutine that
 * waits on the socket. socketReady arms a notifier and a timer for one direction and resolves on
 * whichever fires first. connectPgAsync keeps polling until libpq reports success or failure or
 * the overall timeout runs out; every failure closes the handle and returns libpq's message.
 */
#include "gateway/db/pg_connect.h"

#include "gateway/support/completion.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <libpq-fe.h>

#include <memory>

namespace velatto::backend {

namespace {

// Swallows server notices so libpq does not print them to stderr.
void ignoreNotice(void *, const char *) {}

// True when `socket` is ready for the direction libpq asked for, false when `timeout` passed.
// The notifier and timer are deleted later: they may be the ones resuming this coroutine.
QCoro::Task<bool> socketReady(int socket, bool forReading, std::chrono::milliseconds timeout) {
  auto done = Completion<bool>::make();
  auto *notifier =
      new QSocketNotifier(socket, forReading ? QSocketNotifier::Read : QSocketNotifier::Write);
  // Parented to the notifier, so deleting the notifier later also deletes the timer.
  auto *timer = new QTimer(notifier);
  // The shared flag lets only the first of the two signals complete the wait; the later one is
  // ignored.
  auto settled = std::make_shared<bool>(false);
  const auto finish = [done, notifier, settled](bool ready) {
    if (*settled) return;
    *settled = true;
    notifier->setEnabled(false);
    notifier->deleteLater();
    done->complete(ready);
  };
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [finish] { finish(true); });
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, notifier, [finish] { finish(false); });
  timer->start(timeout);
  co_return co_await untilComplete(done);
}

// Closes a failed attempt and keeps libpq's reason.
PgConnectResult failure(PGconn *connection, const QString &fallback) {
  PgConnectResult result;
  result.error = connection ? QString::fromUtf8(PQerrorMessage(connection)).trimmed() : QString();
  if (result.error.isEmpty()) result.error = fallback;
  if (connection) PQfinish(connection);
  return result;
}

}  // namespace

QCoro::Task<PgConnectResult> connectPgAsync(QByteArray connInfo,
                                            std::chrono::milliseconds timeout) {
  PGconn *connection = PQconnectStart(connInfo.constData());
  if (!connection) co_return failure(nullptr, QStringLiteral("out of memory"));
  if (PQstatus(connection) == CONNECTION_BAD) {
    co_return failure(connection, QStringLiteral("could not connect"));
  }
  QElapsedTimer clock;
  clock.start();
  // Starts as writing because libpq expects the first poll once the socket is writable.
  PostgresPollingStatusType status = PGRES_POLLING_WRITING;
  while (status != PGRES_POLLING_OK) {
    if (status == PGRES_POLLING_FAILED)
      co_return failure(connection, QStringLiteral("could not connect"));
    // Each wait gets only what remains of the whole budget: 5000 ms in total with 1200 ms spent
    // leaves 3800 ms.
    const auto left = timeout - std::chrono::milliseconds(clock.elapsed());
    if (left.count() <= 0) co_return failure(connection, QStringLiteral("connection timed out"));
    // (The socket may change between polls: libpq tries each address in turn.)
    const int socket = PQsocket(connection);
    const bool ready = co_await socketReady(socket, status == PGRES_POLLING_READING, left);
    if (!ready) co_return failure(connection, QStringLiteral("connection timed out"));
    status = PQconnectPoll(connection);
  }
  PQsetNoticeProcessor(connection, ignoreNotice, nullptr);
  PgConnectResult connected;
  connected.connection = connection;
  co_return connected;
}

}  // namespace velatto::backend
