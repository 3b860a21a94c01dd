/*
 * Parses HTTP/1.1 requests incrementally from a buffer that grows as bytes arrive. Each call to
 * next() returns one of three results: an empty step when more input is needed, a refusal carrying
 * a status, or a completed WireRequest. The reader moves from the Head state into one body state:
 * FixedBody, DiscardBody, or the chunked states ChunkSize, ChunkData, ChunkEnd and Trailers.
 * finish then returns it to Head. offset_ marks the bytes already consumed, so bytes that belong
 * to a following pipelined request stay buffered. Limits are checked as the bytes arrive, so an
 * oversized head is refused before it is complete.
 */
#include "gateway/http/request_reader.h"

namespace velatto::backend {

namespace {

// A refused body up to this size is read (and dropped) before the refusal is sent.
constexpr qint64 kMaxDrainedBytes = 64LL * 1024 * 1024;

// Accepts the token characters of HTTP field names and methods: letters, digits and the listed
// punctuation.
bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text) {
  if (text.isEmpty()) return false;
  for (const char c : text) {
    if (!isTokenChar(c)) return false;
  }
  return true;
}

QByteArrayView trimmed(QByteArrayView text) {
  while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) text = text.sliced(1);
  while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) text.chop(1);
  return text;
}

// Case-insensitive match of one element of a comma-separated list after trimming, so "Upgrade,
// Close" contains "close".
bool hasToken(const QByteArray &list, QByteArrayView token) {
  for (const QByteArray &part : list.split(',')) {
    if (trimmed(part).compare(token, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

ReadRefusal refusal(int status, const char *message) {
  return ReadRefusal{status, QByteArray(message)};
}

// Digits only, at most 15 of them (so the value fits any arithmetic that follows).
std::optional<qint64> decimal(QByteArrayView text) {
  // With at most 15 digits the value stays below 10^15, so value * 10 cannot overflow a qint64.
  if (text.isEmpty() || text.size() > 15) return std::nullopt;
  qint64 value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<qint64> hexadecimal(QByteArrayView text) {
  // With 15 hex digits the value stays below 16^15 = 2^60, so value * 16 cannot overflow.
  if (text.isEmpty() || text.size() > 15) return std::nullopt;
  qint64 value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

QByteArray WireRequest::header(QByteArrayView name) const {
  for (const auto &[key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

// Returns the index just past the '\n', or -1 when no line end has arrived; callers take the line
// without the '\n' and chop a trailing '\r' themselves.
qsizetype RequestReader::lineEnd(qsizetype from) const {
  const qsizetype newline = buffer_.indexOf('\n', from);
  return newline < 0 ? -1 : newline + 1;
}

// Consumed bytes are only skipped. Once all of them are consumed the buffer is emptied and every
// index is reset, so an idle reader holds no bytes.
void RequestReader::consume(qsizetype bytes) {
  offset_ += bytes;
  if (offset_ >= buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
    scannedTo_ = 0;
  }
}

bool RequestReader::midRequest() const {
  return state_ != State::Head || bufferedBytes() > 0;
}

// FixedBody copies nothing until the body is complete, so remaining_ is the whole length. In the
// chunked states the result is the bytes collected so far plus the rest of the current chunk. A
// discarded body counts as 0 because none of it is kept.
qint64 RequestReader::bodyBytesExpected() const {
  if (state_ == State::FixedBody) return remaining_;
  if (state_ == State::Head || state_ == State::DiscardBody) return 0;
  return current_.body.size() + remaining_;
}

RequestReader::Step RequestReader::next() {
  return state_ == State::Head ? readHead() : readBody();
}

RequestReader::Step RequestReader::readHead() {
  // Empty lines before a request line are allowed (some clients end a body with an extra CRLF).
  while (offset_ < buffer_.size() && (buffer_[offset_] == '\n' || buffer_[offset_] == '\r')) {
    // A '\r' at the end of the buffer cannot yet be told apart from a CRLF, so the reader waits
    // for the next byte.
    if (buffer_[offset_] == '\r' && offset_ + 1 >= buffer_.size()) return {};
    if (buffer_[offset_] == '\r' && buffer_[offset_ + 1] != '\n')
      return refusal(400, "bad line ending");
    consume(buffer_[offset_] == '\r' ? 2 : 1);
  }
  if (offset_ >= buffer_.size()) return {};
  // A head only completes with a new line ending: bytes trickled in one by one are not scanned
  // again and again.
  if (buffer_.indexOf('\n', std::max(offset_, scannedTo_)) < 0) {
    scannedTo_ = buffer_.size();
    // The search above started at scannedTo_, so complete header lines may already sit before that
    // point. 414 is chosen only when no line ends after offset_, which means the request line
    // itself is unfinished; 1024 bytes are allowed beyond the target limit for the method and
    // version.
    if (bufferedBytes() > limits_.maxTargetBytes + 1024 && buffer_.indexOf('\n', offset_) < 0)
      return refusal(414, "URI Too Long");
    if (bufferedBytes() > limits_.maxHeadBytes)
      return refusal(431, "Request Header Fields Too Large");
    return {};
  }
  scannedTo_ = buffer_.size();

  // Find the empty line that ends the head; a head that outgrows its limit is refused before
  // the rest of it arrives.
  QList<QByteArrayView> lines;
  qsizetype position = offset_;
  qsizetype headEnd = -1;
  while (true) {
    const qsizetype end = lineEnd(position);
    if (end < 0) break;
    QByteArrayView line(buffer_.constData() + position, end - position - 1);
    if (line.endsWith('\r')) line.chop(1);
    // Only the request line is checked against the target limit here; the other lines count toward
    // maxHeadBytes.
    if (lines.isEmpty() && line.size() > limits_.maxTargetBytes + 1024)
      return refusal(414, "URI Too Long");
    position = end;
    if (line.isEmpty()) {
      headEnd = end;
      break;
    }
    lines.append(line);
    // lines also holds the request line, so maxHeaderFields + 1 lines are allowed.
    if (position - offset_ > limits_.maxHeadBytes || lines.size() > limits_.maxHeaderFields + 1)
      return refusal(431, "Request Header Fields Too Large");
  }
  if (headEnd < 0) {
    if (lines.isEmpty() && bufferedBytes() > limits_.maxTargetBytes + 1024)
      return refusal(414, "URI Too Long");
    if (bufferedBytes() > limits_.maxHeadBytes)
      return refusal(431, "Request Header Fields Too Large");
    return {};
  }
  // headEnd also counts the empty line that closes the head, so a head can hit this limit even
  // when every field line passed the check inside the loop.
  if (headEnd - offset_ > limits_.maxHeadBytes)
    return refusal(431, "Request Header Fields Too Large");

  // Request line: method SP target SP version.
  const QList<QByteArrayView> parts = [&] {
    QList<QByteArrayView> pieces;
    QByteArrayView rest = lines.first();
    for (int i = 0; i < 2; ++i) {
      const qsizetype space = rest.indexOf(' ');
      if (space < 0) return QList<QByteArrayView>();
      pieces.append(rest.first(space));
      rest = rest.sliced(space + 1);
    }
    pieces.append(rest);
    return pieces;
  }();
  if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty())
    return refusal(400, "malformed request line");
  if (parts[1].size() > limits_.maxTargetBytes) return refusal(414, "URI Too Long");
  // Spaces, control bytes and DEL are refused anywhere in the target.
  for (const char c : parts[1]) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
      return refusal(400, "malformed request target");
  }
  if (parts[2] == "HTTP/1.1") {
    current_.minorVersion = 1;
  } else if (parts[2] == "HTTP/1.0") {
    current_.minorVersion = 0;
  } else if (parts[2].startsWith("HTTP/") && parts[2].size() == 8) {
    return refusal(505, "HTTP Version Not Supported");
  } else {
    return refusal(400, "malformed request line");
  }
  current_.method = parts[0].toByteArray();
  current_.target = parts[1].toByteArray();

  if (lines.size() - 1 > limits_.maxHeaderFields)
    return refusal(431, "Request Header Fields Too Large");
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArrayView line = lines[i];
    const qsizetype colon = line.indexOf(':');
    // (A line starting with blank space would fold into the previous field: refused.)
    if (colon <= 0 || !isToken(line.first(colon))) return refusal(400, "malformed header field");
    const QByteArrayView value = trimmed(line.sliced(colon + 1));
    for (const char c : value) {
      if (c == '\0' || c == '\r') return refusal(400, "malformed header field");
    }
    current_.headers.emplace_back(line.first(colon).toByteArray(), value.toByteArray());
  }
  consume(headEnd - offset_);

  const QByteArray connection = current_.header("connection");
  // HTTP/1.1 keeps the connection open unless "close" is listed; HTTP/1.0 closes it unless
  // "keep-alive" is listed.
  current_.keepAlive = current_.minorVersion == 1 ? !hasToken(connection, "close")
                                                  : hasToken(connection, "keep-alive");
  expectsContinue_ = current_.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0;

  // Body framing. Both kinds at once, or lengths that disagree, are how a second request is
  // smuggled past a proxy: refused.
  QList<QByteArray> lengths;
  bool chunked = false;
  bool transferEncoding = false;
  for (const auto &[name, value] : current_.headers) {
    if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
      // Collects every Content-Length value, whether it comes as a repeated header or as a comma
      // list such as "5, 5"; all of them must agree.
      for (const QByteArray &piece : value.split(',')) lengths.append(trimmed(piece).toByteArray());
    } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
      transferEncoding = true;
      // Only a value of exactly "chunked" is accepted: "gzip, chunked" returns 501 at once.
      chunked = value.trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
      if (!chunked) return refusal(501, "only the chunked transfer coding is supported");
    }
  }
  if (transferEncoding) {
    if (!lengths.isEmpty() || current_.minorVersion == 0)
      return refusal(400, "ambiguous message framing");
    state_ = State::ChunkSize;
    return readBody();
  }
  if (!lengths.isEmpty()) {
    // The values are compared as raw bytes, so "05" and "5" count as conflicting even though they
    // are the same number.
    const auto length = decimal(lengths.first());
    for (const QByteArray &other : lengths) {
      if (other != lengths.first()) return refusal(400, "conflicting Content-Length");
    }
    if (!length) return refusal(400, "malformed Content-Length");
    if (*length > limits_.maxBodyBytes) {
      // With the default 8 MiB limit, a 10 MiB body is read and dropped before the 413 is sent,
      // while a 100 MiB body, or any oversized body sent with 100-continue, gets the 413 at once.
      if (expectsContinue_ || *length > kMaxDrainedBytes) return refusal(413, "Payload Too Large");
      remaining_ = *length;
      state_ = State::DiscardBody;
      return readBody();
    }
    // A length of zero needs no body state, so the request finishes immediately.
    if (*length > 0) {
      remaining_ = *length;
      state_ = State::FixedBody;
      return readBody();
    }
  }
  return finish();
}

RequestReader::Step RequestReader::readBody() {
  while (true) {
    switch (state_) {
      case State::Head:
        return {};
      case State::DiscardBody: {
        const qint64 take = std::min<qint64>(remaining_, bufferedBytes());
        // Drops whatever part of the refused body has arrived. The 413 comes only after the last
        // byte is consumed, so the next bytes in the buffer begin a new request.
        consume(take);
        remaining_ -= take;
        if (remaining_ > 0) return {};
        return refusal(413, "Payload Too Large");
      }
      case State::FixedBody:
        // Waits until the whole body has arrived, then copies it in a single step.
        if (bufferedBytes() < remaining_) return {};
        current_.body = buffer_.mid(offset_, remaining_);
        consume(remaining_);
        return finish();
      case State::ChunkSize: {
        const qsizetype end = lineEnd(offset_);
        if (end < 0) {
          // A chunk-size line longer than 1024 bytes without a line end is refused instead of
          // being buffered.
          if (bufferedBytes() > 1024) return refusal(400, "malformed chunk size");
          return {};
        }
        QByteArrayView line(buffer_.constData() + offset_, end - offset_ - 1);
        if (line.endsWith('\r')) line.chop(1);
        if (const qsizetype extension = line.indexOf(';'); extension >= 0)
          line = line.first(extension);
        const auto size = hexadecimal(trimmed(line));
        if (!size) return refusal(400, "malformed chunk size");
        // Compares against the space left under the limit. With 8 MiB allowed and 7 MiB already
        // collected, a chunk of more than 1 MiB is refused.
        if (*size > limits_.maxBodyBytes - current_.body.size())
          return refusal(413, "Payload Too Large");
        consume(end - offset_);
        remaining_ = *size;
        // A zero-size chunk ends the data; the trailers that follow are read and then discarded.
        state_ = *size == 0 ? State::Trailers : State::ChunkData;
        break;
      }
      case State::ChunkData: {
        const qint64 take = std::min<qint64>(remaining_, bufferedBytes());
        current_.body.append(buffer_.constData() + offset_, take);
        consume(take);
        remaining_ -= take;
        if (remaining_ > 0) return {};
        state_ = State::ChunkEnd;
        break;
      }
      case State::ChunkEnd: {
        const qsizetype end = lineEnd(offset_);
        if (end < 0) {
          // After chunk data only CRLF or LF may follow; two buffered bytes without a '\n' cannot
          // be that.
          if (bufferedBytes() > 1) return refusal(400, "malformed chunk");
          return {};
        }
        // A line longer than CRLF, or two bytes that are not CRLF, means the chunk data was
        // followed by extra bytes.
        if (end - offset_ > 2 || (end - offset_ == 2 && buffer_[offset_] != '\r'))
          return refusal(400, "malformed chunk");
        consume(end - offset_);
        state_ = State::ChunkSize;
        break;
      }
      case State::Trailers: {
        const qsizetype end = lineEnd(offset_);
        if (end < 0) {
          // The trailer lines count toward maxHeadBytes together, including a line still
          // incomplete; they are never added to the headers.
          if (trailerBytes_ + bufferedBytes() > limits_.maxHeadBytes)
            return refusal(431, "Request Header Fields Too Large");
          return {};
        }
        const bool empty = end - offset_ == 1 || (end - offset_ == 2 && buffer_[offset_] == '\r');
        trailerBytes_ += end - offset_;
        consume(end - offset_);
        if (empty) return finish();
        if (trailerBytes_ > limits_.maxHeadBytes)
          return refusal(431, "Request Header Fields Too Large");
        break;
      }
    }
  }
}

RequestReader::Step RequestReader::finish() {
  WireRequest done = std::move(current_);
  current_ = WireRequest();
  state_ = State::Head;
  remaining_ = 0;
  trailerBytes_ = 0;
  expectsContinue_ = false;
  // Keep the buffer small between requests: what is left belongs to the next one.
  if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
    buffer_.remove(0, offset_);
    offset_ = 0;
  }
  // The next head scan must start from the new offset, so the mark left by the previous head is
  // cleared.
  scannedTo_ = 0;
  return done;
}

}  // namespace velatto::backend
