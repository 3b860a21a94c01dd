#pragma once

#include "app/platform/clock.h"
#include "app/platform/runtime_config.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QWebSocket>

#include <memory>

namespace velatto::backend {

// One channel of the backend's realtime service (Phoenix channels over a websocket): joins the
// topic, keeps the connection alive with heartbeats, reconnects after a drop and joins again after
// a channel-level error, close or refusal while subscribed, and hands every broadcast to its
// listeners. Private channels carry the caller's access token.
class RealtimeChannel : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kHeartbeat{25'000};

  RealtimeChannel(const platform::RuntimeConfig &config, platform::Clock &clock, QString topic,
                  bool isPrivate, QObject *parent = nullptr);
  ~RealtimeChannel() override;

  // Virtual so tests can stand in for the live service.
  virtual void subscribe(const QString &accessToken);
  virtual void unsubscribe();
  // A newer token for the open connection (after a refresh).
  virtual void setAccessToken(const QString &accessToken);

  [[nodiscard]] const QString &topic() const { return topic_; }
  [[nodiscard]] bool isJoined() const { return joined_; }

  // The realtime address for a backend base URL: ws(s)://host/realtime/v1/websocket?apikey=…
  static QUrl socketUrl(const QString &backendUrl, const QString &anonKey);

 signals:
  void joined();
  void joinRefused(const QString &reason);
  void broadcast(const QString &event, const QJsonObject &payload);

 private:
  void connectSocket();
  void sendJoin();
  void scheduleRejoin();
  void scheduleHeartbeat();
  void send(const QString &topic, const QString &event, const QJsonObject &payload,
            bool withJoinRef);
  void onMessage(const QString &text);
  void onDisconnected();
  void scheduleReconnect();

  const platform::RuntimeConfig &config_;
  platform::Clock &clock_;
  QString topic_;
  bool private_;
  QString accessToken_;
  std::unique_ptr<QWebSocket> socket_;
  std::unique_ptr<platform::Timer> heartbeat_;
  std::unique_ptr<platform::Timer> reconnect_;
  std::unique_ptr<platform::Timer> rejoin_;
  bool wanted_ = false;
  bool joined_ = false;
  int reconnectAttempt_ = 0;
  int rejoinAttempt_ = 0;
  quint64 ref_ = 0;
  QString joinRef_;
};

}  // namespace velatto::backend
