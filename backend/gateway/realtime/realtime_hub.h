#pragma once

#include "gateway/auth/caller.h"
#include "gateway/gateway_context.h"
#include "gateway/realtime/phoenix_message.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <map>
#include <memory>

namespace velatto::backend {

// /realtime/v1/websocket: the broadcast part of the hosted realtime service. Clients join
// channels (`realtime:<name>`), keep the socket alive with heartbeats, send broadcasts to the
// other members, and receive the database's notices: a NOTIFY on `velatto_realtime` carrying
// {topic, event, payload} reaches every private channel of that name. Private channels are
// authorised by the database (realtime.can_join_private) with the joining token's claims, and
// again whenever the database says a member's access changed (NOTIFY velatto_access) or the
// token expires: a member who is no longer allowed loses the channel. Only the database speaks
// on private channels; clients broadcast on public ones.
//
// Limits: frames and messages of 1 MiB (close 1009 past it), topics of 255 bytes, 100 channels
// per connection, 4 MiB of unsent messages (close 1008: the client does not read), and 60 s
// without any message from the client (close 1001; clients send heartbeats every 25-30 s).
class RealtimeHub : public QObject {
  Q_OBJECT

 public:
  explicit RealtimeHub(GatewayContext &context);

  void accept(std::unique_ptr<QWebSocket> socket);
  // Relays one database notice (the NOTIFY payload).
  void deliverDatabaseNotice(const QByteArray &notice);
  // Checks every private channel member again (soon, once for a burst of calls).
  void accessChanged();

 private:
  struct Channel {
    QString topic;  // realtime:<name>
    QJsonValue joinRef;
    bool isPrivate = false;
    bool receiveOwn = false;
    bool acknowledge = false;
  };
  struct Connection {
    std::unique_ptr<QWebSocket> socket;
    PhoenixMessage::Version version = PhoenixMessage::Version::V1;
    Caller caller;
    std::map<QString, Channel> channels;
    std::unique_ptr<QTimer> idle;
    qint64 messageBytes = 0;  // of the message whose frames are arriving
  };

  void onMessage(QWebSocket *socket, std::optional<PhoenixMessage> message);
  QCoro::Task<> join(QPointer<QWebSocket> socket, PhoenixMessage message);
  void broadcast(QWebSocket *sender, const PhoenixMessage &message);
  void reply(QWebSocket *socket, const PhoenixMessage &request, const QString &status,
             const QJsonObject &response = {});
  void send(Connection &connection, const PhoenixMessage &message);
  Connection *find(QWebSocket *socket);
  QCoro::Task<> recheck(QPointer<QWebSocket> socket);
  void dropChannel(Connection &connection, const QString &topic, const QString &reason);
  [[nodiscard]] bool tokenExpired(const Caller &caller) const;

  GatewayContext &context_;
  std::map<QWebSocket *, Connection> connections_;
  QTimer recheckSoon_;
  QTimer expiryCheck_;
};

}  // namespace velatto::backend
