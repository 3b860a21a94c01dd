/*
 * Runs RealtimeChannel against a loopback QWebSocketServer speaking JSON messages with topic,
 * event, ref and payload. RecordingService stores every message it receives. It answers each
 * phx_join with an ok reply, or with an error reply while joinsToRefuse remains, and can push any
 * event to the client. Heartbeats and rejoin back-off follow only the ManualClock, while pumpUntil
 * spins the real event loop so socket traffic flows.
 */
#include "app/backend/realtime_channel.h"
#include "manual_clock.h"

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
  // Only the latest connection is kept, and send writes through it, so it may only run once a
  // client has connected.
  QWebSocket *client = nullptr;
  QList<QJsonObject> received;
  int joinsToRefuse = 0;

  RecordingService() {
    // Port 0 lets the system pick a free port, which url() reports.
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
      client = server.nextPendingConnection();
      QObject::connect(client, &QWebSocket::textMessageReceived, [this](const QString &text) {
        const auto message = QJsonDocument::fromJson(text.toUtf8()).object();
        received.append(message);
        if (message.value("event") == QLatin1String("phx_join")) {
          const bool refuse = joinsToRefuse > 0;
          // Counting down means only the first joinsToRefuse joins are refused and later ones
          // succeed.
          if (refuse) --joinsToRefuse;
          const QJsonObject status =
              refuse ? QJsonObject{{"status", "error"},
                                   {"response", QJsonObject{{"reason", "unauthorized"}}}}
                     : QJsonObject{{"status", "ok"}};
          // The reply echoes the join's topic and ref so the channel can match it to its join.
          send(message.value("topic").toString(), "phx_reply", status, message.value("ref"));
        }
      });
    });
  }

  void send(const QString &topic, const QString &event, const QJsonObject &payload,
            const QJsonValue &ref = QJsonValue()) {
    const QJsonObject message{
        {"topic", topic}, {"event", event}, {"ref", ref}, {"payload", payload}};
    client->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson()));
  }

  [[nodiscard]] QString url() const {
    // Given in http form, as a backend URL in the config would be.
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
  // Ten seconds of real time cap each wait, independent of the manual clock.
  QDeadlineTimer deadline(10s);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // done is checked once more after the loop, so an expired wait returns false.
  return done();
}

}  // namespace

TEST(RealtimeChannel, KeepsBeatingWhileConnectedAndPassesRefreshedTokensOn) {
  RecordingService service;
  velatto::platform::RuntimeConfig config;
  config.backendUrl = service.url();
  config.anonKey = QStringLiteral("anon");
  velatto::platform::ManualClock clock;
  // The topic is given without the "realtime:" prefix that appears on the wire, as the service's
  // sends below show.
  RealtimeChannel channel(config, clock, QStringLiteral("tenant:T:acl"), true);
  channel.subscribe(QStringLiteral("tok-1"));
  ASSERT_TRUE(pumpUntil([&] { return channel.isJoined(); }));

  // Each single kHeartbeat advance must yield exactly one more heartbeat; four rounds show it
  // keeps repeating.
  for (int beat = 1; beat <= 4; ++beat) {
    clock.advance(RealtimeChannel::kHeartbeat);
    ASSERT_TRUE(pumpUntil([&] { return service.count("heartbeat") == beat; })) << beat;
  }

  channel.setAccessToken(QStringLiteral("tok-2"));
  // A token change while joined goes out as its own access_token event carrying the new token.
  ASSERT_TRUE(pumpUntil([&] { return service.count("access_token") == 1; }));
  EXPECT_EQ(service.received.last().value("payload").toObject().value("access_token"),
            QStringLiteral("tok-2"));
  channel.unsubscribe();
}

TEST(RealtimeChannel, JoinsAgainAfterAChannelErrorCloseOrRefusal) {
  // Three endings: a server error event, a server close event, and a refused join.
  for (const QString ending : {"phx_error", "phx_close", "refused"}) {
    SCOPED_TRACE(ending.toStdString());
    RecordingService service;
    if (ending == "refused") service.joinsToRefuse = 1;
    velatto::platform::RuntimeConfig config;
    config.backendUrl = service.url();
    config.anonKey = QStringLiteral("anon");
    velatto::platform::ManualClock clock;
    RealtimeChannel channel(config, clock, QStringLiteral("tenant:T:acl"), true);
    QStringList notices;
    QObject::connect(&channel, &RealtimeChannel::broadcast,
                     [&](const QString &event, const QJsonObject &) { notices << event; });
    QStringList refusals;
    QObject::connect(&channel, &RealtimeChannel::joinRefused,
                     [&](const QString &reason) { refusals << reason; });
    channel.subscribe(QStringLiteral("tok-1"));
    // Also waits for the client pointer, since send dereferences it.
    ASSERT_TRUE(pumpUntil([&] { return service.count("phx_join") == 1 && service.client; }));
    if (ending != "refused") {
      ASSERT_TRUE(pumpUntil([&] { return channel.isJoined(); }));
      service.send("realtime:tenant:T:acl", ending, {});
    }
    if (ending == "refused") {
      ASSERT_TRUE(pumpUntil([&] { return refusals == QStringList{"unauthorized"}; }));
    } else {
      ASSERT_TRUE(pumpUntil([&] { return !channel.isJoined(); }));
    }

    // Not at once: after the back-off, on the same connection, with the same token.
    clock.advance(std::chrono::milliseconds(999));
    // Gives the channel a chance to act at 999 ms; no second join may have gone out yet.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(service.count("phx_join"), 1);
    // At exactly 1000 ms the rejoin is due.
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(pumpUntil([&] { return channel.isJoined(); }));
    EXPECT_EQ(service.count("phx_join"), 2);
    // The rejoin's payload still carries the first token.
    EXPECT_EQ(service.received.last().value("payload").toObject().value("access_token"),
              QStringLiteral("tok-1"));

    // The signal reports the event field from inside the broadcast payload.
    service.send("realtime:tenant:T:acl", "broadcast", QJsonObject{{"event", "acl"}});
    ASSERT_TRUE(pumpUntil([&] { return notices == QStringList{"acl"}; }));

    // Once unsubscribed, an ending is final.
    channel.unsubscribe();
    // Thirty seconds is well past the one-second back-off seen above, yet the join count must stay
    // at two.
    clock.advance(std::chrono::seconds(30));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(service.count("phx_join"), 2);
  }
}
