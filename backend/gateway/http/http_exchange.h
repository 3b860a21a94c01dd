#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

class QHttpServerRequest;
class QHttpServerResponder;

namespace velatto::backend {

// A copy of what the gateway needs from a request, safe to keep across suspension points
// (the server's own request object is not).
struct HttpRequest {
  QByteArray method;
  QString path;
  QByteArray rawQuery;
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;

  static HttpRequest from(const QHttpServerRequest &request);

  // Case-insensitive header lookup; empty when absent.
  [[nodiscard]] QByteArray header(QByteArrayView name) const;
  [[nodiscard]] QList<std::pair<QString, QString>> queryItems() const;
  [[nodiscard]] QString queryValue(const QString &key) const;
  [[nodiscard]] bool isHead() const { return method == "HEAD"; }
};

struct HttpReply {
  int status = 200;
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;

  static HttpReply json(int status, const QByteArray &body);
  static HttpReply json(int status, const QJsonObject &body);
  static HttpReply empty(int status);
  HttpReply &withHeader(const QByteArray &name, const QByteArray &value);
};

// Writes the reply with Content-Length and the cross-origin headers every answer carries;
// a HEAD reply has headers only.
void writeReply(QHttpServerResponder &responder, const HttpReply &reply, bool headOnly);

}  // namespace velatto::backend
