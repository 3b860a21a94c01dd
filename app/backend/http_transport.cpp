/*
 * Maps one HttpRequest onto the shared QNetworkAccessManager, waits for the reply as a coroutine
 * and copies status, headers and body into an HttpReply, with an optional deadline that aborts the
 * request.
 */
#include "app/backend/http_transport.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace velatto::backend {

NetworkTransport::NetworkTransport(platform::Clock &clock, QObject *parent)
    : HttpTransport(parent), clock_(clock), manager_(new QNetworkAccessManager(this)) {}

NetworkTransport::~NetworkTransport() = default;

QCoro::Task<HttpReply> NetworkTransport::send(HttpRequest request) {
  QNetworkRequest networkRequest(request.url);
  for (const auto &[name, value] : request.headers) networkRequest.setRawHeader(name, value);
  networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
  networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                              QNetworkRequest::AlwaysNetwork);

  // HEAD goes through head(); every other method, GET included, is sent as a custom request
  // carrying the body.
  QNetworkReply *raw = request.method == "HEAD" ? manager_->head(networkRequest)
                                                : manager_->sendCustomRequest(
                                                      networkRequest, request.method, request.body);
  // The QPointer turns null if the reply object is destroyed during the wait, which the timer
  // callback and the code after the wait both check.
  const QPointer<QNetworkReply> reply(raw);
  bool timedOut = false;
  std::unique_ptr<platform::Timer> deadline;
  if (request.timeout) {
    deadline = clock_.makeTimer();
    deadline->start(*request.timeout, [reply, &timedOut] {
      QNetworkReply *live = reply.data();
      if (live == nullptr || !live->isRunning()) return;
      timedOut = true;
      live->abort();
    });
  }

  co_await qCoro(raw).waitForFinished();
  if (deadline) deadline->stop();

  HttpReply result;
  result.timedOut = timedOut;
  // With the reply gone, the result has status 0 and only the time-out flag set.
  if (!reply) co_return result;
  const auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // No status attribute means no HTTP answer arrived, as after the deadline's abort; that gives
  // status 0 and the reply's error text.
  result.status = status.isValid() ? status.toInt() : 0;
  for (const auto &[name, value] : reply->rawHeaderPairs()) result.headers.append({name, value});
  if (reply->isOpen()) result.body = reply->readAll();
  if (result.status == 0) result.transportError = reply->errorString();
  reply->deleteLater();
  co_return result;
}

}  // namespace velatto::backend
