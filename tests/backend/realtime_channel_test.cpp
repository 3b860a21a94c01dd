#include "app/backend/realtime_channel.h"
#include "app/platform/manual_clock.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace std::chrono_literals;
using velatto::backend::RealtimeChannel;

namespace {

// A realtime service on loopback that accepts the join and records every message it receives.
struct RecordingService {
  QWebSocketServer server{QStringLiteral("realtime"), QWebSocketServer::NonSecureMode};
  QWebSocket *client = nullptr;
  QList<QJsonObject> received;

  RecordingService() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
      client = server.nextPendingConnection();
      QObject::connect(client, &QWebSocket::textMessageReceived, [this](const QString &text) {
        const auto message = QJsonDocument::fromJson(text.toUtf8()).object();
        received.append(message);
        if (message.value("event") == QLatin1String("phx_join")) {
          const QJsonObject reply{{"topic", message.value("topic")},
                                  {"event", "phx_reply"},
                                  {"ref", message.value("ref")},
                                  {"payload", QJsonObject{{"status", "ok"}}}};
          client->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson()));
        }
      });
    });
  }

  [[nodiscard]] QString url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
  }

  [[nodiscard]] qsizetype count(const QString &event) const {
    return std::count_if(received.begin(), received.end(), [&](const QJsonObject &message) {
      return message.value("event").toString() == event;
    });
  }
};

// Runs the event loop until `done` holds (a cap keeps a broken exchange from hanging the run).
template <typename Predicate>
bool pumpUntil(Predicate done) {
  QDeadlineTimer deadline(10s);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

}  // namespace

TEST(RealtimeChannel, KeepsBeatingWhileConnectedAndPassesRefreshedTokensOn) {
  RecordingService service;
  velatto::platform::RuntimeConfig config;
  config.backendUrl = service.url();
  config.anonKey = QStringLiteral("anon");
  velatto::platform::ManualClock clock;
  RealtimeChannel channel(config, clock, QStringLiteral("tenant:T:acl"), true);
  channel.subscribe(QStringLiteral("tok-1"));
  ASSERT_TRUE(pumpUntil([&] { return channel.isJoined(); }));

  for (int beat = 1; beat <= 4; ++beat) {
    clock.advance(RealtimeChannel::kHeartbeat);
    ASSERT_TRUE(pumpUntil([&] { return service.count("heartbeat") == beat; })) << beat;
  }

  channel.setAccessToken(QStringLiteral("tok-2"));
  ASSERT_TRUE(pumpUntil([&] { return service.count("access_token") == 1; }));
  EXPECT_EQ(service.received.last().value("payload").toObject().value("access_token"),
            QStringLiteral("tok-2"));
  channel.unsubscribe();
}
