#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>

struct pg_conn;

namespace velatto::backend {

// Opens a libpq connection without blocking the event loop (PQconnectStart and PQconnectPoll
// driven by socket notifiers), for reconnecting while the gateway serves. Server notices are
// silenced as with openPgConnection; a failed attempt leaves nothing open.
struct PgConnectResult {
  pg_conn *connection = nullptr;  // null when the attempt failed
  QString error;
};
QCoro::Task<PgConnectResult> connectPgAsync(QByteArray connInfo, std::chrono::milliseconds timeout);

}  // namespace velatto::backend
