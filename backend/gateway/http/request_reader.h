#pragma once

#include "gateway/http/http_limits.h"

#include <QByteArray>
#include <QList>

#include <utility>
#include <variant>

namespace velatto::backend {

// One HTTP/1.x request as it came off the wire.
struct WireRequest {
  QByteArray method;
  QByteArray target;  // origin form: path and query, still percent-encoded
  int minorVersion = 1;
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  bool keepAlive = true;

  [[nodiscard]] QByteArray header(QByteArrayView name) const;
};

// Why a request could not be read; the connection answers with `status` and closes.
struct ReadRefusal {
  int status = 400;
  QByteArray message;
};

// An incremental HTTP/1.1 request reader that refuses as soon as a limit is crossed, without
// waiting for the rest: head size and field count, target length, body size (declared or
// chunked; a declared body that is too large but not huge is read and dropped first, so that
// clients that send before they listen still get the 413), and framing that could smuggle a second
// request (both Content-Length and Transfer-Encoding, differing lengths). Pure: bytes in, requests
// out.
class RequestReader {
 public:
  explicit RequestReader(const HttpLimits &limits) : limits_(limits) {}

  void append(QByteArrayView bytes) { buffer_.append(bytes.data(), bytes.size()); }

  using Step = std::variant<std::monostate, WireRequest, ReadRefusal>;
  // The next complete request, a refusal (read nothing more after it), or nothing yet.
  Step next();

  // Bytes of an unfinished request are held (a head or body is on its way).
  [[nodiscard]] bool midRequest() const;
  // The current request's head is read and its body is still to come.
  [[nodiscard]] bool readingBody() const { return state_ != State::Head; }
  // The current head asked for "Expect: 100-continue".
  [[nodiscard]] bool expectsContinue() const { return expectsContinue_; }
  // Body bytes the current request declared or has so far (for the shared body budget).
  [[nodiscard]] qint64 bodyBytesExpected() const;
  [[nodiscard]] qsizetype bufferedBytes() const { return buffer_.size() - offset_; }

 private:
  enum class State { Head, FixedBody, DiscardBody, ChunkSize, ChunkData, ChunkEnd, Trailers };

  Step readHead();
  Step readBody();
  Step finish();
  void consume(qsizetype bytes);
  // The offset just past the next line ending ("\n", with an optional "\r" before it), or -1.
  [[nodiscard]] qsizetype lineEnd(qsizetype from) const;

  const HttpLimits &limits_;
  QByteArray buffer_;
  qsizetype offset_ = 0;
  qsizetype scannedTo_ = 0;  // searched for a line ending up to here
  State state_ = State::Head;
  WireRequest current_;
  qint64 remaining_ = 0;  // bytes of the fixed body or current chunk still to read
  qsizetype trailerBytes_ = 0;
  bool expectsContinue_ = false;
};

}  // namespace velatto::backend
