#pragma once

#include "gateway/auth/caller.h"
#include "gateway/gateway_context.h"
#include "gateway/realtime/phoenix_message.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWebSocket>

#include <map>
#include <memory>

namespace velatto::backend {

// /realtime/v1/websocket: the broadcast part of the hosted realtime service. Clients join
// channels (`realtime:<name>`), keep the socket alive with heartbeats, send broadcasts to the
// other members, and receive the database's notices: a NOTIFY on `velatto_realtime` carrying
// {topic, event, payload} reaches every private channel of that name. Private channels are
// authorised by the database (realtime.can_join_private) with the joining token's claims.
class RealtimeHub : public QObject {
  Q_OBJECT

 public:
  explicit RealtimeHub(GatewayContext &context) : context_(context) {}

  void accept(std::unique_ptr<QWebSocket> socket);
  // Relays one database notice (the NOTIFY payload).
  void deliverDatabaseNotice(const QByteArray &notice);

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
  };

  void onMessage(QWebSocket *socket, std::optional<PhoenixMessage> message);
  QCoro::Task<> join(QPointer<QWebSocket> socket, PhoenixMessage message);
  void broadcast(QWebSocket *sender, const PhoenixMessage &message);
  void reply(QWebSocket *socket, const PhoenixMessage &request, const QString &status,
             const QJsonObject &response = {});
  void send(Connection &connection, const PhoenixMessage &message);
  Connection *find(QWebSocket *socket);

  GatewayContext &context_;
  std::map<QWebSocket *, Connection> connections_;
};

}  // namespace velatto::backend
