#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace velatto::backend {

struct WireRequest;

// A copy of what the gateway needs from a request, safe to keep across suspension points
// (the server's own request object is not).
struct HttpRequest {
  QByteArray method;
  QString path;
  QByteArray rawQuery;
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  QString peerAddress;  // the client's address: the key of per-address limits

  static HttpRequest fromWire(WireRequest request, const QString &peerAddress);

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
  bool dropConnection = false;  // close the connection instead of answering (injected faults)

  static HttpReply json(int status, const QByteArray &body);
  static HttpReply json(int status, const QJsonObject &body);
  static HttpReply empty(int status);
  HttpReply &withHeader(const QByteArray &name, const QByteArray &value);
};

}  // namespace velatto::backend
