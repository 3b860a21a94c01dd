/*
 * Drives NetworkTransport against real loopback servers, so token refresh, broken answers and
 * time-outs go over actual sockets. StubBackend serves table routes through QHttpServer and counts
 * hits per table name. It answers 401 on "protegida" unless the bearer is the current freshToken,
 * and its refresh route hands out that token. RawServer answers each read with fixed bytes and
 * then disconnects, or stays silent when given no bytes. Each test builds a ManualClock and a
 * NetworkTransport on it, plus a BackendHarness pointed at the server through configFor when the
 * request layer is needed.
 */
#include "app/backend/http_transport.h"
#include "backend_harness.h"

#include <gtest/gtest.h>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::testing;

namespace {

// A local stand-in speaking just enough of the backend's forms for transport-level faults.
class StubBackend {
 public:
  StubBackend() {
    server_.route(
        "/rest/v1/<arg>", [this](const QString &table, const QHttpServerRequest &request) {
          // Counted before any branch, so refused requests count too; the refresh test expects two
          // "protegida" hits, the refusal and the resend.
          ++hits_[table];
          if (table == "pagina")
            return QHttpServerResponse("text/html",
                                       "<!DOCTYPE html><html><body>502 Bad Gateway</body></html>");
          if (table == "protegida") {
            // freshToken is read per request, so the test can set it after the stub is built.
            const bool fresh = request.value("Authorization") == "Bearer " + freshToken.toUtf8();
            if (!fresh)
              return QHttpServerResponse("application/json", R"({"message":"JWT expired"})",
                                         QHttpServerResponse::StatusCode::Unauthorized);
          }
          return QHttpServerResponse("application/json", R"([{"id":1}])");
        });
    server_.route("/functions/v1/auth-refresh", [this](const QHttpServerRequest &) {
      ++hits_["auth-refresh"];
      return QHttpServerResponse(
          "application/json",
          QJsonDocument(
              QJsonObject{{"success", true}, {"accessToken", freshToken}, {"refreshToken", "r2"}})
              .toJson(QJsonDocument::Compact));
    });
    // Port 0 by default, so the system picks a free port and url() reports it.
    port_ = server_.listen(QHostAddress::LocalHost);
  }
  [[nodiscard]] QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
  [[nodiscard]] int hits(const QString &name) const { return hits_.value(name); }

  QString freshToken;

 private:
  QHttpServer server_;
  quint16 port_ = 0;
  QHash<QString, int> hits_;
};

// Accepts connections and answers with raw bytes (or nothing at all).
class RawServer {
 public:
  explicit RawServer(QByteArray answer) : answer_(std::move(answer)) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (auto *socket = server_.nextPendingConnection()) {
        // The socket is the context object, so the handler is dropped together with its socket.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // The request bytes are drained and ignored; every connection gets the same answer.
          socket->readAll();
          // With no answer the connection stays open and silent, which is what the time-out test
          // relies on.
          if (answer_.isEmpty()) return;
          socket->write(answer_);
          socket->flush();
          // Closing right after the write makes a short body look like a connection cut mid-body.
          socket->disconnectFromHost();
        });
      }
    });
    server_.listen(QHostAddress::LocalHost);
  }
  [[nodiscard]] QString url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
  }

 private:
  QTcpServer server_;
  QByteArray answer_;
};

platform::RuntimeConfig configFor(const QString &url) {
  auto config = BackendHarness::defaultConfig();
  config.backendUrl = url;
  config.sentryDsn.clear();
  return config;
}

}  // namespace

TEST(NetworkTransport, UnauthorizedThenRefreshedAndResentOverHttp) {
  StubBackend stub;
  platform::ManualClock clock;
  NetworkTransport transport(clock);
  BackendHarness h(configFor(stub.url()), &transport);
  // The stored token is still valid for an hour, so it is sent as-is and only the stub's 401
  // forces the refresh to the two-hour token.
  stub.freshToken = tokenExpiringAt(h.nowS() + 7200);
  h.localStorage.setItem("velatto_access_token", tokenExpiringAt(h.nowS() + 3600));
  h.localStorage.setItem("velatto_refresh_token", "r1");
  const auto rows = QCoro::waitFor(h.access->sharedClient().rows(TableQuery::from("protegida")));
  ASSERT_TRUE(rows.has_value()) << rows.error().message.toStdString();
  EXPECT_EQ(rows->size(), 1);
  // One refused request plus one resend with the refreshed token.
  EXPECT_EQ(stub.hits("protegida"), 2);
  EXPECT_EQ(stub.hits("auth-refresh"), 1);
}

TEST(NetworkTransport, BrokenAnswersBecomeClearErrors) {
  StubBackend stub;
  // Content-Length promises 200 bytes but far fewer arrive before the server disconnects.
  RawServer truncated(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 200\r\n"
      "\r\n[{\"id\":1},{\"id\":");
  struct Case {
    const char *name;
    QString url;
    QString table;
    QString code;
  };
  const Case cases[] = {
      {"HTML page instead of JSON", stub.url(), "pagina", BackendError::kHtmlReply},
      {"connection closed mid-body", truncated.url(), "t", BackendError::kInvalidReply},
      {"nobody listening", "http://127.0.0.1:1", "t", BackendError::kNetwork},
  };
  for (const auto &c : cases) {
    // A fresh clock, transport and harness per case, so no state carries from one case to the
    // next.
    platform::ManualClock clock;
    NetworkTransport transport(clock);
    BackendHarness h(configFor(c.url), &transport);
    const auto result = QCoro::waitFor(h.access->staffClient().rows(TableQuery::from(c.table)));
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().code, c.code) << c.name;
  }
}

TEST(NetworkTransport, GivesUpWhenTheClockSaysSo) {
  RawServer silent{QByteArray()};
  platform::ManualClock clock;
  NetworkTransport transport(clock);
  HttpRequest request;
  request.url = QUrl(silent.url() + "/rest/v1/t");
  request.timeout = std::chrono::milliseconds(5000);
  // Time moves on the manual clock only, once the request is surely on its way.
  QTimer::singleShot(100, [&] { clock.advance(std::chrono::milliseconds(5000)); });
  const auto reply = QCoro::waitFor(transport.send(request));
  // Status 0: no HTTP status line ever arrived.
  EXPECT_EQ(reply.status, 0);
  EXPECT_TRUE(reply.timedOut);
  EXPECT_EQ(errorFromReply(reply).code, BackendError::kTimeout);
}
