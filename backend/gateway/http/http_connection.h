#pragma once

#include "gateway/http/body_budget.h"
#include "gateway/http/http_exchange.h"
#include "gateway/http/http_limits.h"
#include "gateway/http/request_reader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <functional>

namespace velatto::backend {

// One client connection speaking HTTP/1.1: reads requests within the limits (refusing with
// 408/413/414/431/503 and closing), answers pipelined requests in the order they came, keeps
// the connection alive between requests until it idles out, and hands a websocket upgrade of
// the realtime path, untouched, to the websocket server.
class HttpConnection : public QObject {
  Q_OBJECT

 public:
  // Starts answering `request`; the answer comes back through answer(id, ...), possibly later
  // (the connection may be gone by then: hence the QPointer).
  using Dispatch =
      std::function<void(HttpRequest request, QPointer<HttpConnection> connection, quint64 id)>;
  // Takes over a socket whose unread bytes are a websocket upgrade request.
  using Upgrade = std::function<void(QTcpSocket *socket)>;

  HttpConnection(QTcpSocket *socket, const HttpLimits &limits, BodyBudget &budget,
                 Dispatch dispatch, Upgrade upgrade);
  ~HttpConnection() override;

  void answer(quint64 id, const HttpReply &reply, bool headOnly);
  [[nodiscard]] QString peerAddress() const { return peer_; }

  static QByteArray serialize(const HttpReply &reply, bool headOnly, bool close,
                              bool announceKeepAlive);

 private:
  enum class Phase { Open, Closing, Lingering };
  struct Pending {
    quint64 id = 0;
    bool done = false;
    bool close = false;
    bool drop = false;  // no answer: the connection closes once the answers before it are out
    bool announceKeepAlive = false;
    qint64 bodyBytes = 0;  // held against the shared budget until answered
    QByteArray bytes;
  };

  void onReadable();
  bool takeRequests(bool atBoundary);
  void startRequest(WireRequest request);
  void refuse(int status, const QByteArray &message);
  void flush();
  void closeAfterWriting();
  void linger();
  void armTimer();
  void onTimeout();
  void resumeReading();

  QTcpSocket *socket_;
  const HttpLimits &limits_;
  BodyBudget &budget_;
  Dispatch dispatch_;
  Upgrade upgrade_;
  QString peer_;
  RequestReader reader_;
  std::deque<Pending> pending_;
  quint64 nextId_ = 1;
  qint64 reservedBody_ = 0;     // budget held for the request being read
  QElapsedTimer requestClock_;  // since the first byte of the request being read
  QElapsedTimer writeClock_;    // since the last progress of an unread answer
  QElapsedTimer lingerClock_;   // since the half-close after a final answer
  QTimer timer_;
  Phase phase_ = Phase::Open;
  bool readingStopped_ = false;  // after a refusal or "Connection: close"
  bool continueSent_ = false;
  bool resumeQueued_ = false;
  qint64 discarded_ = 0;
};

}  // namespace velatto::backend
