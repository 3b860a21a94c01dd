#include "gateway/http/http_exchange.h"

#include "gateway/http/query_string.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QMetaEnum>

namespace velatto::backend {

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get:
      return "GET";
    case QHttpServerRequest::Method::Head:
      return "HEAD";
    case QHttpServerRequest::Method::Post:
      return "POST";
    case QHttpServerRequest::Method::Patch:
      return "PATCH";
    case QHttpServerRequest::Method::Put:
      return "PUT";
    case QHttpServerRequest::Method::Delete:
      return "DELETE";
    case QHttpServerRequest::Method::Options:
      return "OPTIONS";
    default:
      return "OTHER";
  }
}

}  // namespace

HttpRequest HttpRequest::from(const QHttpServerRequest &request) {
  HttpRequest copy;
  copy.method = methodName(request.method());
  copy.path = request.url().path();
  copy.rawQuery = request.url().query(QUrl::FullyEncoded).toUtf8();
  for (const auto &[name, value] : request.headers()) copy.headers.emplace_back(name, value);
  copy.body = request.body();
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
  return json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

HttpReply HttpReply::empty(int status) {
  HttpReply reply;
  reply.status = status;
  return reply;
}

HttpReply &HttpReply::withHeader(const QByteArray &name, const QByteArray &value) {
  headers.emplace_back(name, value);
  return *this;
}

void writeReply(QHttpServerResponder &responder, const HttpReply &reply, bool headOnly) {
  // The server only knows the reason phrases of the statuses it names.
  const bool known =
      QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(reply.status) != nullptr;
  responder.writeStatusLine(
      static_cast<QHttpServerResponder::StatusCode>(known ? reply.status : 500));
  for (const auto &[name, value] : reply.headers) responder.writeHeader(name, value);
  responder.writeHeader("Access-Control-Allow-Origin", "*");
  responder.writeHeader(
      "Access-Control-Expose-Headers",
      "Content-Range, Content-Location, Preference-Applied, X-Supabase-Api-Version");
  responder.writeHeader("Content-Length", QByteArray::number(headOnly ? 0 : reply.body.size()));
  responder.writeBody(headOnly ? QByteArray() : reply.body);
}

}  // namespace velatto::backend
