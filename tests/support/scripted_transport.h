#pragma once

#include "app/backend/http_transport.h"

#include <QCoroTimer>
#include <QTimer>

#include <functional>
#include <vector>

namespace velatto::testing {

// A transport that answers from a function and remembers every request. With `deferred`, each
// answer comes on a later turn of the event loop, so concurrent requests really overlap.
class ScriptedTransport final : public backend::HttpTransport {
 public:
  using Handler = std::function<backend::HttpReply(const backend::HttpRequest &)>;

  void setHandler(Handler handler) { handler_ = std::move(handler); }
  bool deferred = false;
  // With `deferred`, how many milliseconds a request waits for its answer (1 when unset), so a
  // test can make an earlier request answer last.
  std::function<int(const backend::HttpRequest &)> delayFor;

  QCoro::Task<backend::HttpReply> send(backend::HttpRequest request) override {
    requests_.push_back(request);
    if (deferred) {
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(delayFor ? delayFor(request) : 1);
      co_await timer;
    }
    co_return handler_ ? handler_(request) : backend::HttpReply{};
  }

  [[nodiscard]] const std::vector<backend::HttpRequest> &requests() const { return requests_; }
  [[nodiscard]] int countPath(const QString &path) const {
    int n = 0;
    for (const auto &request : requests_) n += request.url.path() == path ? 1 : 0;
    return n;
  }
  [[nodiscard]] std::vector<backend::HttpRequest> toPath(const QString &path) const {
    std::vector<backend::HttpRequest> out;
    for (const auto &request : requests_)
      if (request.url.path() == path) out.push_back(request);
    return out;
  }
  void clear() { requests_.clear(); }

 private:
  Handler handler_;
  std::vector<backend::HttpRequest> requests_;
};

inline backend::HttpReply jsonReply(int status, const QByteArray &body,
                                    backend::HttpHeaders headers = {}) {
  backend::HttpReply reply;
  reply.status = status;
  reply.body = body;
  reply.headers = std::move(headers);
  reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
  return reply;
}

}  // namespace velatto::testing
