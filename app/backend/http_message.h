#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

namespace velatto::backend {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// A JSON value as a request body, compact.
QByteArray compactJson(const QJsonValue &value);

// Header lookup ignores case, like fetch's Headers.
std::optional<QByteArray> findHeader(const HttpHeaders &headers, const QByteArray &name);
// Replaces every header of that name (any case) with one value.
void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value);

struct HttpRequest {
  QByteArray method = "GET";
  QUrl url;
  HttpHeaders headers;
  QByteArray body;
  // Gives up after this long (measured on the core's clock); none waits for the network stack.
  std::optional<std::chrono::milliseconds> timeout;

  [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const {
    return findHeader(headers, name);
  }
  void setHeader(const QByteArray &name, const QByteArray &value) {
    backend::setHeader(headers, name, value);
  }
  [[nodiscard]] bool isWrite() const;
};

struct HttpReply {
  // 0 when no HTTP answer arrived (network failure or time-out).
  int status = 0;
  HttpHeaders headers;
  QByteArray body;
  QString transportError;
  bool timedOut = false;

  [[nodiscard]] bool isSuccess() const { return status >= 200 && status < 300; }
  [[nodiscard]] bool hasAnswer() const { return status != 0; }
  [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const {
    return findHeader(headers, name);
  }
};

}  // namespace velatto::backend
