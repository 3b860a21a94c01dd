#pragma once

#include "app/backend/http_message.h"
#include "app/platform/clock.h"

#include <QCoroTask>
#include <QObject>

class QNetworkAccessManager;

namespace velatto::backend {

// Sends one HTTP request and hands back whatever came: a transport never fails as a C++ error,
// a missing answer is a reply with status 0.
class HttpTransport : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual QCoro::Task<HttpReply> send(HttpRequest request) = 0;
};

// Every backend call of the process over one QNetworkAccessManager: connections are kept alive and
// HTTP/2 is used where the server offers it. Time-outs run on the core's clock.
class NetworkTransport final : public HttpTransport {
  Q_OBJECT

 public:
  explicit NetworkTransport(platform::Clock &clock, QObject *parent = nullptr);
  ~NetworkTransport() override;

  QCoro::Task<HttpReply> send(HttpRequest request) override;

 private:
  platform::Clock &clock_;
  QNetworkAccessManager *manager_;
};

}  // namespace velatto::backend
