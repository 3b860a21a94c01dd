#include "gateway/db/pg_listener.h"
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
  connect(&retry_, &QTimer::timeout, this, [this] {
    if (!connectAndListen()) retry_.start();
  });
}

PgListener::~PgListener() {
  notifier_.reset();
  if (connection_) PQfinish(connection_);
}

std::expected<void, QString> PgListener::connectAndListen() {
  notifier_.reset();
  if (connection_) PQfinish(connection_);
  connection_ = nullptr;
  auto connection = openPgConnection(connInfo_);
  if (!connection) return std::unexpected(connection.error());
  connection_ = *connection;
  for (const QByteArray &channel : channels_) {
    char *quoted = PQescapeIdentifier(connection_, channel.constData(), size_t(channel.size()));
    const QByteArray sql = QByteArray("LISTEN ") + quoted;
    PQfreemem(quoted);
    PGresult *result = PQexec(connection_, sql.constData());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!ok) return std::unexpected(QString::fromUtf8(PQerrorMessage(connection_)).trimmed());
  }
  notifier_ = std::make_unique<QSocketNotifier>(PQsocket(connection_), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &PgListener::onReadable);
  return {};
}

void PgListener::onReadable() {
  if (PQconsumeInput(connection_) != 1 || PQstatus(connection_) != CONNECTION_OK) {
    notifier_.reset();
    retry_.start();
    return;
  }
  while (PGnotify *notification = PQnotifies(connection_)) {
    const QByteArray channel(notification->relname);
    const QByteArray payload(notification->extra);
    PQfreemem(notification);
    emit notified(channel, payload);
  }
}

}  // namespace velatto::backend
