#include "gateway/http/http_connection.h"

#include <sys/socket.h>

#include <algorithm>

namespace velatto::backend {

namespace {

constexpr qint64 kReadChunk = 64 * 1024;
constexpr qint64 kMaxDiscardedBytes = 64LL * 1024 * 1024;
// Answers the client has not read yet: past this, no further request is read from it.
constexpr qint64 kMaxUnsentBytes = 1024 * 1024;
constexpr std::chrono::milliseconds kLingerTime{5000};  // quiet time that ends it
constexpr std::chrono::milliseconds kMaxLingerTime{30000};
const QByteArray kRealtimePath = "/realtime/v1/websocket";

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Status";
  }
}

bool isRealtimeUpgrade(const WireRequest &request) {
  const qsizetype query = request.target.indexOf('?');
  const QByteArray path = query < 0 ? request.target : request.target.left(query);
  return request.method == "GET" && path == kRealtimePath &&
         request.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

}  // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, const HttpLimits &limits, BodyBudget &budget,
                               Dispatch dispatch, Upgrade upgrade)
    : socket_(socket),
      limits_(limits),
      budget_(budget),
      dispatch_(std::move(dispatch)),
      upgrade_(std::move(upgrade)),
      reader_(limits) {
  socket_->setParent(this);
  // Qt reads no further ahead than this: a client sending faster than we answer is slowed by
  // TCP itself instead of filling memory.
  socket_->setReadBufferSize(kReadChunk);
  QHostAddress address = socket_->peerAddress();
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  if (mapped) address = QHostAddress(v4);
  peer_ = address.toString();
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &HttpConnection::onTimeout);
  connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::onReadable);
  connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
    writeClock_.start();
    if (phase_ == Phase::Closing && socket_->bytesToWrite() == 0) {
      linger();
      return;
    }
    armTimer();
    if (socket_->bytesToWrite() < kMaxUnsentBytes) resumeReading();
  });
  connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
  connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    if (socket_->state() != QAbstractSocket::ConnectedState) deleteLater();
  });
  armTimer();
  if (socket_->bytesAvailable() > 0) onReadable();
}

HttpConnection::~HttpConnection() {
  budget_.release(reservedBody_);
  for (const Pending &pending : pending_) budget_.release(pending.bodyBytes);
}

void HttpConnection::onReadable() {
  if (!socket_) return;
  if (phase_ == Phase::Lingering) {
    // Whatever the client still sends after a refusal is read and dropped, so that closing does
    // not reset the connection before it reads the answer.
    discarded_ += socket_->skip(socket_->bytesAvailable());
    if (discarded_ > kMaxDiscardedBytes || lingerClock_.elapsed() > kMaxLingerTime.count()) {
      socket_->abort();
      return;
    }
    timer_.start(kLingerTime);
    return;
  }
  while (phase_ == Phase::Open && !readingStopped_ &&
         qsizetype(pending_.size()) < limits_.maxPipelined && socket_->bytesAvailable() > 0 &&
         socket_->bytesToWrite() < kMaxUnsentBytes) {
    // At a request boundary the read is a transaction, so a websocket upgrade can be handed
    // over with its bytes still unread.
    const bool atBoundary = !reader_.midRequest();
    if (atBoundary) socket_->startTransaction();
    const QByteArray chunk = socket_->read(kReadChunk);
    if (!requestClock_.isValid() && !chunk.isEmpty()) requestClock_.start();
    reader_.append(chunk);
    const bool handedOver = takeRequests(atBoundary);
    if (handedOver) return;
    if (socket_->isTransactionStarted()) socket_->commitTransaction();
  }
  if (phase_ == Phase::Open && !readingStopped_ && reader_.readingBody() &&
      reader_.expectsContinue() && !continueSent_ && pending_.empty()) {
    socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    continueSent_ = true;
  }
  armTimer();
}

// Takes every complete request out of the reader; true when the socket went to the websocket
// server (this object is then on its way out).
bool HttpConnection::takeRequests(bool atBoundary) {
  bool first = true;
  while (phase_ == Phase::Open && !readingStopped_ &&
         qsizetype(pending_.size()) < limits_.maxPipelined) {
    RequestReader::Step step = reader_.next();
    if (std::holds_alternative<std::monostate>(step)) {
      // A body on its way holds its share of the budget from now on.
      if (reader_.readingBody()) {
        const qint64 expected = reader_.bodyBytesExpected();
        if (expected > reservedBody_) {
          if (!budget_.reserve(expected - reservedBody_)) {
            refuse(503, "Service Unavailable");
            return false;
          }
          reservedBody_ = expected;
        }
      }
      return false;
    }
    if (auto *refusal = std::get_if<ReadRefusal>(&step)) {
      refuse(refusal->status, refusal->message);
      return false;
    }
    WireRequest request = std::move(std::get<WireRequest>(step));
    if (isRealtimeUpgrade(request)) {
      if (first && atBoundary && pending_.empty() && reader_.bufferedBytes() == 0 &&
          socket_->isTransactionStarted()) {
        socket_->rollbackTransaction();
        disconnect(socket_, nullptr, this, nullptr);
        timer_.stop();
        QTcpSocket *socket = socket_;
        socket->setParent(nullptr);
        socket_ = nullptr;
        upgrade_(socket);
        deleteLater();
        return true;
      }
      refuse(400, "a websocket upgrade must come alone");
      return false;
    }
    startRequest(std::move(request));
    first = false;
  }
  return false;
}

void HttpConnection::startRequest(WireRequest request) {
  Pending pending;
  pending.id = nextId_++;
  pending.close = !request.keepAlive;
  pending.announceKeepAlive = request.keepAlive && request.minorVersion == 0;
  // The body now lives in the request until it is answered: it keeps its share of the budget.
  const qint64 held = std::max<qint64>(reservedBody_, request.body.size());
  budget_.add(held - reservedBody_);
  pending.bodyBytes = held;
  reservedBody_ = 0;
  requestClock_.invalidate();
  if (reader_.bufferedBytes() > 0) requestClock_.start();
  continueSent_ = false;
  if (pending.close) readingStopped_ = true;  // nothing after "Connection: close" is read
  const quint64 id = pending.id;
  pending_.push_back(std::move(pending));
  dispatch_(HttpRequest::fromWire(std::move(request), peer_), QPointer<HttpConnection>(this), id);
}

void HttpConnection::refuse(int status, const QByteArray &message) {
  readingStopped_ = true;
  budget_.release(reservedBody_);
  reservedBody_ = 0;
  Pending pending;
  pending.id = nextId_++;
  pending.close = true;
  pending.done = true;
  pending.bytes =
      serialize(HttpReply::json(
                    status, QJsonObject{{"code", status}, {"message", QString::fromUtf8(message)}}),
                false, true, false);
  pending_.push_back(std::move(pending));
  flush();
}

void HttpConnection::answer(quint64 id, const HttpReply &reply, bool headOnly) {
  const auto it = std::find_if(pending_.begin(), pending_.end(),
                               [id](const Pending &pending) { return pending.id == id; });
  if (it == pending_.end() || it->done) return;
  it->drop = reply.dropConnection;
  if (!it->drop) it->bytes = serialize(reply, headOnly, it->close, it->announceKeepAlive);
  it->done = true;
  flush();
}

// Writes the answers that are ready, in the order their requests came.
void HttpConnection::flush() {
  if (!socket_ || phase_ != Phase::Open) return;
  while (!pending_.empty() && pending_.front().done) {
    Pending front = std::move(pending_.front());
    pending_.pop_front();
    if (front.drop) {
      budget_.release(front.bodyBytes);
      readingStopped_ = true;
      closeAfterWriting();
      return;
    }
    if (socket_->bytesToWrite() == 0) writeClock_.start();
    socket_->write(front.bytes);
    budget_.release(front.bodyBytes);
    if (front.close) {
      closeAfterWriting();
      return;
    }
  }
  armTimer();
  resumeReading();
}

// Requests read ahead were held back while too many waited for answers: read on, later (not
// from inside an answer, which may come from the dispatcher itself).
void HttpConnection::resumeReading() {
  if (!socket_ || resumeQueued_ || readingStopped_ || phase_ != Phase::Open) return;
  if (socket_->bytesAvailable() == 0 && reader_.bufferedBytes() == 0) return;
  resumeQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        resumeQueued_ = false;
        if (!socket_ || phase_ != Phase::Open || readingStopped_) return;
        if (reader_.bufferedBytes() > 0 && takeRequests(false)) return;
        onReadable();
      },
      Qt::QueuedConnection);
}

void HttpConnection::closeAfterWriting() {
  phase_ = Phase::Closing;
  if (socket_->bytesToWrite() == 0) {
    linger();
  } else {
    armTimer();
  }
}

// Half-closes after the last answer and keeps reading (and dropping) for a moment, so the client
// sees the answer rather than a reset.
void HttpConnection::linger() {
  phase_ = Phase::Lingering;
  lingerClock_.start();
  socket_->flush();
  ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
  timer_.start(kLingerTime);
  if (socket_->bytesAvailable() > 0) onReadable();
}

void HttpConnection::armTimer() {
  using std::chrono::milliseconds;
  if (!socket_ || phase_ == Phase::Lingering) return;
  if (socket_->bytesToWrite() > 0) {
    const qint64 left =
        limits_.writeTimeout.count() - (writeClock_.isValid() ? writeClock_.elapsed() : 0);
    timer_.start(milliseconds(std::max<qint64>(1, left)));
  } else if (phase_ == Phase::Closing) {
    timer_.start(limits_.writeTimeout);
  } else if (!pending_.empty()) {
    timer_.stop();  // our own answers are on their way; the database has its statement timeout
  } else if (reader_.midRequest() && requestClock_.isValid()) {
    const auto allowed =
        reader_.readingBody() ? limits_.headTimeout + limits_.bodyTimeout : limits_.headTimeout;
    timer_.start(milliseconds(std::max<qint64>(1, allowed.count() - requestClock_.elapsed())));
  } else {
    timer_.start(limits_.idleTimeout);
  }
}

void HttpConnection::onTimeout() {
  if (!socket_) return;
  if (phase_ == Phase::Lingering || socket_->bytesToWrite() > 0 || phase_ == Phase::Closing) {
    socket_->abort();  // gone quiet, or not reading its answers
    return;
  }
  if (!pending_.empty()) return;
  if (reader_.midRequest()) {
    refuse(408, "Request Timeout");  // a request trickling in (slowloris) holds nothing longer
    return;
  }
  socket_->disconnectFromHost();  // idle keep-alive connection
}

QByteArray HttpConnection::serialize(const HttpReply &reply, bool headOnly, bool close,
                                     bool announceKeepAlive) {
  const int status = reply.status >= 100 && reply.status <= 599 ? reply.status : 500;
  QByteArray out;
  out.reserve(256 + (headOnly ? 0 : reply.body.size()));
  out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
  for (const auto &[name, value] : reply.headers) out += name + ": " + value + "\r\n";
  out +=
      "Access-Control-Allow-Origin: *\r\n"
      "Access-Control-Expose-Headers: Content-Range, Content-Location, Preference-Applied, "
      "X-Supabase-Api-Version\r\n";
  out += "Content-Length: " + QByteArray::number(headOnly ? 0 : reply.body.size()) + "\r\n";
  if (close) out += "Connection: close\r\n";
  if (announceKeepAlive) out += "Connection: keep-alive\r\n";  // (an HTTP/1.0 client asked)
  out += "\r\n";
  if (!headOnly) out += reply.body;
  return out;
}

}  // namespace velatto::backend
