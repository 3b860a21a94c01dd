/*
 * Blocking HTTP helpers for tests that talk to the fixture backend. send builds one request on the
 * shared manager, with the anon key as apikey and either the given token or the anon key as
 * bearer. It then spins a local event loop until the reply finishes or 30 seconds pass, and copies
 * status, body and headers into an HttpResult. rpc and signIn are built on send, while rpcAtOnce
 * sends its calls in parallel and gathers the results in order.
 */
#pragma once

// A blocking HTTP client for tests that talk to the fixture backend, plus sign-in.

#include "test_backend.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <vector>

namespace velatto::testing {

struct HttpResult {
  // Stays 0 when no HTTP status arrived, for example after a timeout or a refused connection.
  int status = 0;
  QByteArray body;
  QList<QNetworkReply::RawHeaderPair> headers;

  [[nodiscard]] QJsonDocument json() const { return QJsonDocument::fromJson(body); }
  // The "code" field of a JSON error body, or an empty string when the body has none.
  [[nodiscard]] QString code() const { return json().object().value("code").toString(); }
  // Names match case-insensitively; the first match wins, and an absent header gives empty bytes.
  [[nodiscard]] QByteArray header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
      if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
  }
};

class GatewayHttp {
 public:
  explicit GatewayHttp(TestBackend backend) : backend_(std::move(backend)) {}

  // `pathAndQuery` must already be percent-encoded where needed (see encode()).
  HttpResult send(const QByteArray &method, const QByteArray &pathAndQuery,
                  const QByteArray &token = {}, const QByteArray &body = {},
                  const QList<std::pair<QByteArray, QByteArray>> &headers = {}) {
    // fromEncoded keeps the caller's encoding, so the path is not escaped a second time.
    QNetworkRequest request(QUrl::fromEncoded(backend_.url.toUtf8() + pathAndQuery));
    request.setRawHeader("apikey", backend_.anonKey.toUtf8());
    request.setRawHeader("Authorization",
                         "Bearer " + (token.isEmpty() ? backend_.anonKey.toUtf8() : token));
    request.setRawHeader("Content-Type", "application/json");
    for (const auto &[name, value] : headers) request.setRawHeader(name, value);
    QNetworkReply *reply = manager_.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the timer ends the loop first, the reply is read unfinished, which gives status 0.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return result;
  }

  HttpResult rpc(const QByteArray &function, const QJsonObject &arguments,
                 const QByteArray &token = {}) {
    return send("POST", "/rest/v1/rpc/" + function, token,
                QJsonDocument(arguments).toJson(QJsonDocument::Compact));
  }

  // Calls a function once per argument object, all at once (each on a connection of its own),
  // and waits for every answer; results in the order of `calls`.
  QList<HttpResult> rpcAtOnce(const QByteArray &function, const QList<QJsonObject> &calls,
                              const QByteArray &token = {}) {
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    QList<QNetworkReply *> replies;
    for (const QJsonObject &arguments : calls) {
      managers.push_back(std::make_unique<QNetworkAccessManager>());
      QNetworkRequest request(
          QUrl(backend_.url + QStringLiteral("/rest/v1/rpc/") + QString::fromUtf8(function)));
      request.setRawHeader("apikey", backend_.anonKey.toUtf8());
      request.setRawHeader("Authorization",
                           "Bearer " + (token.isEmpty() ? backend_.anonKey.toUtf8() : token));
      request.setRawHeader("Content-Type", "application/json");
      replies.append(
          managers.back()->post(request, QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
    }
    QEventLoop loop;
    // Counts the replies still open; the last finished signal ends the loop.
    qsizetype open = replies.size();
    for (QNetworkReply *reply : replies) {
      QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
        if (--open == 0) loop.quit();
      });
    }
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // With no calls nothing would ever finish, so the loop is skipped instead of waiting out the
    // 60-second timer.
    if (open > 0) loop.exec();
    QList<HttpResult> results;
    for (QNetworkReply *reply : replies) {
      HttpResult result;
      result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      result.body = reply->readAll();
      result.headers = reply->rawHeaderPairs();
      results.append(result);
      reply->deleteLater();
    }
    return results;
  }

  // The access token of a demo account (password Demo@2026 unless given).
  QByteArray signIn(const QString &email, const QString &password = QStringLiteral("Demo@2026")) {
    const HttpResult result =
        send("POST", "/auth/v1/token?grant_type=password", {},
             QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson());
    // Empty when sign-in fails, since the reply then has no access_token.
    return result.json().object().value("access_token").toString().toUtf8();
  }

  // Percent-encodes a value for use in a path or query passed to send().
  static QByteArray encode(const QString &value) { return QUrl::toPercentEncoding(value); }

  [[nodiscard]] const TestBackend &backend() const { return backend_; }

 private:
  TestBackend backend_;
  QNetworkAccessManager manager_;
};

}  // namespace velatto::testing
