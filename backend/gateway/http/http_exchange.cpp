/*
 * Turns a parsed wire request into the gateway's HttpRequest and builds HttpReply values for
 * routes to return. fromWire moves the method, headers and body out of the reader's request,
 * splits the target into a percent-decoded path and a raw query, and attaches the peer address.
 * The raw query is decoded into pairs by decodeQueryString only when queryItems or queryValue is
 * called. The reply factories set the status, and the JSON ones add a content type header.
 */
#include "gateway/http/http_exchange.h"

#include "gateway/http/query_string.h"
#include "gateway/http/request_reader.h"

#include <QJsonDocument>
#include <QUrl>

namespace velatto::backend {

HttpRequest HttpRequest::fromWire(WireRequest request, const QString &peerAddress) {
  HttpRequest copy;
  copy.method = std::move(request.method);
  // Origin form (/path?query); an absolute form (http://host/path?query) keeps its path and query.
  QByteArray target = std::move(request.target);
  if (!target.startsWith('/') && target.contains("://")) {
    const QUrl url = QUrl::fromEncoded(target);
    target = url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
  }
  const qsizetype question = target.indexOf('?');
  // Only the path is percent-decoded here; the query stays raw so that an encoded '&' or '='
  // inside a value cannot split pairs before decodeQueryString runs.
  copy.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
  if (question >= 0) copy.rawQuery = target.mid(question + 1);
  copy.headers = std::move(request.headers);
  copy.body = std::move(request.body);
  copy.peerAddress = peerAddress;
  return copy;
}

QByteArray HttpRequest::header(QByteArrayView name) const {
  for (const auto &[key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

QList<std::pair<QString, QString>> HttpRequest::queryItems() const {
  return decodeQueryString(rawQuery);
}

QString HttpRequest::queryValue(const QString &key) const {
  // Decodes the whole query on every call; with a repeated key only the first value is returned,
  // and an absent key gives the same empty string as an empty value.
  for (const auto &[name, value] : queryItems()) {
    if (name == key) return value;
  }
  return {};
}

HttpReply HttpReply::json(int status, const QByteArray &body) {
  HttpReply reply;
  reply.status = status;
  reply.body = body;
  reply.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  return reply;
}

HttpReply HttpReply::json(int status, const QJsonObject &body) {
  // Serializes compactly, then goes through the byte overload so the content type header is added
  // in one place.
  return json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

HttpReply HttpReply::empty(int status) {
  HttpReply reply;
  reply.status = status;
  return reply;
}

// Returns *this so a header can be chained onto a factory call, as in
// json(...).withHeader("Retry-After", "1").
HttpReply &HttpReply::withHeader(const QByteArray &name, const QByteArray &value) {
  headers.emplace_back(name, value);
  return *this;
}

}  // namespace velatto::backend
