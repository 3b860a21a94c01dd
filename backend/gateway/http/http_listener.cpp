/*
 * Accepts TCP clients, enforces the overall and per-address connection caps, and gives each
 * admitted socket to a new HttpConnection that shares this listener's BodyBudget, dispatch and
 * upgrade callbacks. track counts a socket from acceptance until the socket object is destroyed,
 * so a place stays held for as long as that socket exists. When accept fails, the server pauses
 * and resumes after kAcceptRetry, and the error is logged at most once every five seconds.
 */
#include "gateway/http/http_listener.h"

#include <QDateTime>
#include <QTimer>

#include <cstdio>

namespace velatto::backend {

namespace {

constexpr std::chrono::milliseconds kAcceptRetry{200};

QString addressOf(const QTcpSocket &socket) {
  QHostAddress address = socket.peerAddress();
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  return mapped ? QHostAddress(v4).toString() : address.toString();
}

}  // namespace

HttpListener::HttpListener(const HttpLimits &limits, HttpConnection::Dispatch dispatch,
                           HttpConnection::Upgrade upgrade)
    : limits_(limits),
      dispatch_(std::move(dispatch)),
      upgrade_(std::move(upgrade)),
      budget_(limits.bodyBudgetBytes) {
  connect(&server_, &QTcpServer::newConnection, this, &HttpListener::accept);
  connect(&server_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
    // Qt stops accepting after a failed accept(); resume a little later, so that a client that
    // frees a descriptor gets its place without the loop spinning meanwhile.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Only the logging is throttled to once per 5000 ms; the pause and the delayed resume happen
    // on every error.
    if (now - lastAcceptErrorLogMs_ > 5000) {
      lastAcceptErrorLogMs_ = now;
      std::fprintf(stderr, "velatto-backend: cannot accept a connection: %s\n",
                   qPrintable(server_.errorString()));
      std::fflush(stderr);
    }
    server_.pauseAccepting();
    QTimer::singleShot(kAcceptRetry, this, [this] { server_.resumeAccepting(); });
  });
}

bool HttpListener::listen(quint16 port) {
  return server_.listen(QHostAddress::LocalHost, port);
}

bool HttpListener::adopt(qintptr listeningDescriptor) {
  return server_.setSocketDescriptor(listeningDescriptor);
}

void HttpListener::accept() {
  // Takes every queued connection in one call, since one newConnection signal can stand for
  // several pending sockets.
  while (QTcpSocket *socket = server_.nextPendingConnection()) {
    const QString address = addressOf(*socket);
    if (open_ >= limits_.maxConnections ||
        openPerAddress_.value(address) >= limits_.maxConnectionsPerAddress) {
      // Refused sockets get a 503 with a close and Retry-After, and are never tracked, so they do
      // not count toward either cap. The socket deletes itself on disconnect, and is aborted after
      // 1000 ms if the close has not finished by then.
      socket->write(HttpConnection::serialize(
          HttpReply::json(503, QJsonObject{{"code", 503}, {"message", "Too many connections"}})
              .withHeader("Retry-After", "1"),
          false, true, false));
      socket->disconnectFromHost();
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
      continue;
    }
    track(socket, address);
    new HttpConnection(socket, limits_, budget_, dispatch_, upgrade_);
  }
}

// A place is held while the socket lives, through a websocket upgrade too.
void HttpListener::track(QTcpSocket *socket, const QString &address) {
  ++open_;
  ++openPerAddress_[address];
  // Decrements when the socket is destroyed. An address whose count falls to zero is removed, so
  // the hash only holds addresses that still have open sockets.
  connect(socket, &QObject::destroyed, this, [this, address] {
    --open_;
    if (--openPerAddress_[address] <= 0) openPerAddress_.remove(address);
  });
}

}  // namespace velatto::backend
