#pragma once

// A client that writes exactly the bytes it is given and reads what comes back, for requests no
// ordinary client would send. It may connect from any loopback address (127.0.0.x), so that
// per-address limits tried here never touch the other suites, which call from 127.0.0.1.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

namespace velatto::testing {

class RawHttp {
 public:
  explicit RawHttp(const QString &url, const QString &from = QStringLiteral("127.0.0.1"))
      : port_(quint16(QUrl(url).port())), from_(from) {}

  // Connects (nullptr when refused) and keeps the socket for later writes.
  std::unique_ptr<QTcpSocket> open() const {
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(from_), 0);
    socket->connectToHost(QHostAddress::LocalHost, port_);
    if (!socket->waitForConnected(5000)) return nullptr;
    return socket;
  }

  // Sends `bytes` and reads until the server closes or `waitMs` passes.
  QByteArray exchange(const QByteArray &bytes, int waitMs = 5000) const {
    auto socket = open();
    if (!socket) return {};
    socket->write(bytes);
    socket->flush();
    return readAll(*socket, waitMs);
  }

  static QByteArray readAll(QTcpSocket &socket, int waitMs) {
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs && socket.state() == QAbstractSocket::ConnectedState) {
      if (socket.waitForReadyRead(int(std::max<qint64>(1, waitMs - clock.elapsed()))))
        received += socket.readAll();
    }
    return received + socket.readAll();
  }

  // A JSON request with the API key, as text.
  static QByteArray request(const QByteArray &method, const QByteArray &target,
                            const QByteArray &apiKey, const QByteArray &body = {},
                            const QByteArray &extraHeaders = {}) {
    return method + ' ' + target + " HTTP/1.1\r\nHost: localhost\r\napikey: " + apiKey +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" +
           body;
  }

  static int status(const QByteArray &response) {
    return response.startsWith("HTTP/1.1 ") ? response.mid(9, 3).toInt() : 0;
  }

 private:
  quint16 port_;
  QString from_;
};

}  // namespace velatto::testing
