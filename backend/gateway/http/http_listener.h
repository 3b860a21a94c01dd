#pragma once

#include "gateway/http/body_budget.h"
#include "gateway/http/http_connection.h"
#include "gateway/http/http_limits.h"

#include <QHash>
#include <QObject>
#include <QTcpServer>

#include <memory>

namespace velatto::backend {

// Accepts clients for HttpConnection: caps connections overall and per address (answering 503
// past either, so a flood of idle sockets cannot use up the process's descriptors), and when
// accept() fails (no descriptor left) waits a moment instead of spinning on the listening socket.
class HttpListener : public QObject {
  Q_OBJECT

 public:
  HttpListener(const HttpLimits &limits, HttpConnection::Dispatch dispatch,
               HttpConnection::Upgrade upgrade);

  // Listens on 127.0.0.1:port (0 picks a free one).
  bool listen(quint16 port);
  // Serves a socket already bound and listening (handed down by the supervising process).
  bool adopt(qintptr listeningDescriptor);
  [[nodiscard]] quint16 port() const { return server_.serverPort(); }
  [[nodiscard]] QString errorString() const { return server_.errorString(); }

 private:
  void accept();
  void track(QTcpSocket *socket, const QString &address);

  const HttpLimits &limits_;
  HttpConnection::Dispatch dispatch_;
  HttpConnection::Upgrade upgrade_;
  QTcpServer server_;
  BodyBudget budget_;
  int open_ = 0;
  QHash<QString, int> openPerAddress_;
  qint64 lastAcceptErrorLogMs_ = 0;
};

}  // namespace velatto::backend
