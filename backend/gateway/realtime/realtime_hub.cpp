/*
 * Keeps one Connection per accepted WebSocket, keyed by its raw pointer, holding its version,
 * caller, idle timer and joined channels. onMessage routes each message to join, leave, token
 * replacement or broadcast; client broadcasts reach public channels of the same topic, database
 * notices only private ones. Private channels are checked again through realtime.can_join_private
 * after accessChanged, and dropped on a 15-second sweep once the token's exp has passed.
 * Coroutines hold a QPointer and look the connection up again after each await, since it may be
 * gone by then.
 */
#include "gateway/realtime/realtime_hub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace velatto::backend {

namespace {

const QString kTopicPrefix = QStringLiteral("realtime:");
// Cap on one incoming frame and message, also applied across fragments by countFrame.
constexpr quint64 kMaxMessageBytes = 1024 * 1024;
// Measured without the "realtime:" prefix.
constexpr qsizetype kMaxTopicBytes = 255;
constexpr std::size_t kMaxChannels = 100;
// Outgoing backlog past which send closes the socket instead of queuing more.
constexpr qint64 kMaxUnsentBytes = 4 * 1024 * 1024;
// Silence after which a connection closes; every incoming message restarts it.
constexpr std::chrono::milliseconds kHeartbeatTimeout{60000};
constexpr std::chrono::milliseconds kRecheckDelay{200};
constexpr std::chrono::milliseconds kExpiryInterval{15000};

QString unauthorisedToRead(const QString &name) {
  return QStringLiteral(
             "Unauthorized: You do not have permissions to read from this Channel "
             "topic: %1")
      .arg(name);
}

}  // namespace

RealtimeHub::RealtimeHub(GatewayContext &context) : context_(context) {
  // Single-shot and started only when idle, so a burst of accessChanged calls within 200 ms yields
  // one recheck pass.
  recheckSoon_.setSingleShot(true);
  recheckSoon_.setInterval(kRecheckDelay);
  connect(&recheckSoon_, &QTimer::timeout, this, [this] {
    for (auto &[socket, connection] : connections_) {
      bool anyPrivate = false;
      // Connections with only public channels need no permission and are skipped.
      for (const auto &[topic, channel] : connection.channels) anyPrivate |= channel.isPrivate;
      if (anyPrivate) recheck(QPointer<QWebSocket>(socket));
    }
  });
  // Tokens expire without anyone saying so: their private channels end then.
  expiryCheck_.setInterval(kExpiryInterval);
  connect(&expiryCheck_, &QTimer::timeout, this, [this] {
    for (auto &[socket, connection] : connections_) {
      if (!tokenExpired(connection.caller)) continue;
      QStringList topics;
      // Topics are gathered first because dropChannel erases from the map being walked.
      for (const auto &[topic, channel] : connection.channels) {
        if (channel.isPrivate) topics.append(topic);
      }
      for (const QString &topic : topics)
        dropChannel(connection, topic, QStringLiteral("Token has expired"));
    }
  });
  expiryCheck_.start();
}

void RealtimeHub::accessChanged() {
  if (!recheckSoon_.isActive()) recheckSoon_.start();
}

bool RealtimeHub::tokenExpired(const Caller &caller) const {
  // A token without a numeric exp never counts as expired; exp equal to now already does.
  const QJsonValue expiry = caller.claims.value("exp");
  return expiry.isDouble() && context_.nowSeconds() >= qint64(expiry.toDouble());
}

// The member no longer may read the channel: told so (as the hosted service does, with a system
// message) and the channel is closed.
void RealtimeHub::dropChannel(Connection &connection, const QString &topic, const QString &reason) {
  const auto it = connection.channels.find(topic);
  if (it == connection.channels.end()) return;
  // Copied before the erase, which ends the entry it lives in.
  const QJsonValue joinRef = it->second.joinRef;
  connection.channels.erase(it);
  PhoenixMessage system;
  system.joinRef = joinRef;
  system.topic = topic;
  system.event = QStringLiteral("system");
  system.payload = QJsonObject{{"status", "error"},
                               {"extension", "system"},
                               {"channel", topic.mid(kTopicPrefix.size())},
                               {"message", reason}};
  // The system notice goes first, then phx_close with the join ref as both refs, ending the
  // channel on the client.
  send(connection, system);
  PhoenixMessage close;
  close.joinRef = joinRef;
  close.ref = joinRef;
  close.topic = topic;
  close.event = QStringLiteral("phx_close");
  send(connection, close);
}

// Asks the database again, with the connection's current token, whether each private channel
// may still be read.
QCoro::Task<> RealtimeHub::recheck(QPointer<QWebSocket> socket) {
  Connection *connection = find(socket.data());
  if (!connection) co_return;
  QStringList topics;
  QList<PgStatement> statements;
  for (const auto &[topic, channel] : connection->channels) {
    if (!channel.isPrivate) continue;
    // topics[i] and statements[i] stay aligned, so result i answers topic i.
    topics.append(topic);
    statements.append(PgStatement{"select realtime.can_join_private($1)",
                                  {topic.mid(kTopicPrefix.size()).toUtf8()}});
  }
  if (topics.isEmpty()) co_return;
  // An expired token ends the private channels without asking the database.
  if (tokenExpired(connection->caller)) {
    for (const QString &topic : topics)
      dropChannel(*connection, topic, QStringLiteral("Token has expired"));
    co_return;
  }
  // Copied because the connection may be removed while the query runs; it is looked up again
  // afterwards.
  const Caller caller = connection->caller;
  const auto outcome = co_await runAsCaller(context_.pool, caller, std::move(statements));
  connection = find(socket.data());
  if (!connection || !outcome) co_return;  // (database unreachable: asked again on the next change)
  for (qsizetype i = 0; i < topics.size(); ++i) {
    // Any answer other than Postgres's "t" drops that channel.
    if (outcome->value(i).text(0, 0) != "t")
      dropChannel(*connection, topics[i], unauthorisedToRead(topics[i].mid(kTopicPrefix.size())));
  }
}

void RealtimeHub::accept(std::unique_ptr<QWebSocket> socket) {
  QWebSocket *raw = socket.get();
  raw->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
  raw->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
  const QUrlQuery query(raw->requestUrl());
  const QByteArray apiKey =
      query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toUtf8();
  const CallerResolver callers(context_);
  auto caller = callers.fromToken(apiKey);
  // The apikey must resolve to a caller and equal the anon or service-role key exactly; otherwise
  // the socket closes with 1008 and is handed to Qt's deferred delete.
  if (apiKey.isEmpty() ||
      (apiKey != context_.config.anonKey && apiKey != context_.config.serviceRoleKey) || !caller) {
    raw->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid API key"));
    socket.release()->deleteLater();
    return;
  }
  Connection connection;
  connection.socket = std::move(socket);
  // Only vsn "2.0.0" selects the array format; any other or missing value uses V1.
  connection.version = query.queryItemValue(QStringLiteral("vsn")) == QLatin1String("2.0.0")
                           ? PhoenixMessage::Version::V2
                           : PhoenixMessage::Version::V1;
  connection.caller = *caller;
  connection.idle = std::make_unique<QTimer>();
  connection.idle->setSingleShot(true);
  connection.idle->start(kHeartbeatTimeout);
  // The timeout only closes the socket; the disconnected handler then removes the connection.
  connect(connection.idle.get(), &QTimer::timeout, raw, [raw] {
    raw->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("heartbeat timeout"));
  });
  const PhoenixMessage::Version version = connection.version;
  connections_.emplace(raw, std::move(connection));

  // Fragments count towards their message: a message past the limit closes the socket (1009)
  // while it arrives, not after it was gathered.
  const auto countFrame = [this, raw](qint64 bytes, bool last) {
    Connection *receiving = find(raw);
    if (!receiving) return;
    receiving->messageBytes += bytes;
    if (receiving->messageBytes > qint64(kMaxMessageBytes)) {
      raw->close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("message too big"));
      return;
    }
    if (last) receiving->messageBytes = 0;
  };
  connect(raw, &QWebSocket::textFrameReceived, this,
          [countFrame](const QString &frame, bool last) { countFrame(frame.size() * 2, last); });
  connect(raw, &QWebSocket::binaryFrameReceived, this,
          [countFrame](const QByteArray &frame, bool last) { countFrame(frame.size(), last); });
  connect(raw, &QWebSocket::textMessageReceived, this, [this, raw, version](const QString &text) {
    onMessage(raw, PhoenixMessage::decodeText(text, version));
  });
  connect(raw, &QWebSocket::binaryMessageReceived, this, [this, raw](const QByteArray &frame) {
    onMessage(raw, PhoenixMessage::decodeBinary(frame));
  });
  connect(raw, &QWebSocket::disconnected, this, [this, raw] {
    const auto it = connections_.find(raw);
    if (it == connections_.end()) return;
    // Released and deleted later because this runs inside the socket's own signal.
    it->second.socket.release()->deleteLater();
    connections_.erase(it);
  });
}

RealtimeHub::Connection *RealtimeHub::find(QWebSocket *socket) {
  const auto it = connections_.find(socket);
  return it == connections_.end() ? nullptr : &it->second;
}

void RealtimeHub::send(Connection &connection, const PhoenixMessage &message) {
  if (connection.socket->bytesToWrite() > kMaxUnsentBytes) {
    connection.socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                             QStringLiteral("too many unread messages"));
    return;
  }
  connection.socket->sendTextMessage(message.encode(connection.version));
}

void RealtimeHub::reply(QWebSocket *socket, const PhoenixMessage &request, const QString &status,
                        const QJsonObject &response) {
  Connection *connection = find(socket);
  if (!connection) return;
  PhoenixMessage answer;
  answer.joinRef = request.joinRef;
  answer.ref = request.ref;
  answer.topic = request.topic;
  answer.event = QStringLiteral("phx_reply");
  answer.payload = QJsonObject{{"status", status}, {"response", response}};
  send(*connection, answer);
}

void RealtimeHub::onMessage(QWebSocket *socket, std::optional<PhoenixMessage> message) {
  Connection *connection = find(socket);
  if (!connection) return;
  // Any message, even a malformed one, counts as a heartbeat.
  connection->idle->start(kHeartbeatTimeout);
  if (!message) {
    socket->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("malformed message"));
    return;
  }
  const QString &event = message->event;
  if (event == QLatin1String("heartbeat")) {
    reply(socket, *message, QStringLiteral("ok"));
  } else if (event == QLatin1String("phx_join")) {
    join(QPointer<QWebSocket>(socket), *message);
  } else if (event == QLatin1String("phx_leave")) {
    // Leaving replies ok even for a topic never joined.
    connection->channels.erase(message->topic);
    reply(socket, *message, QStringLiteral("ok"));
  } else if (event == QLatin1String("access_token")) {
    // A new token replaces the old one, and the private channels are checked against it; a token
    // that does not verify ends them.
    const QByteArray token = message->payload.value("access_token").toString().toUtf8();
    // A valid token replaces the caller before recheck reads it; an invalid one keeps the old
    // caller but still ends every private channel.
    if (auto caller = CallerResolver(context_).fromToken(token)) {
      connection->caller = *caller;
      recheck(QPointer<QWebSocket>(socket));
    } else {
      QStringList topics;
      for (const auto &[topic, channel] : connection->channels) {
        if (channel.isPrivate) topics.append(topic);
      }
      for (const QString &topic : topics)
        dropChannel(*connection, topic,
                    QStringLiteral("Invalid JWT: the access token could not be verified"));
    }
  } else if (event == QLatin1String("broadcast")) {
    broadcast(socket, *message);
  } else if (connection->channels.count(message->topic)) {
    reply(socket, *message, QStringLiteral("ok"));  // presence and the like: accepted, unused
  }
}

QCoro::Task<> RealtimeHub::join(QPointer<QWebSocket> socket, PhoenixMessage message) {
  Connection *connection = find(socket.data());
  if (!connection) co_return;
  const QJsonObject config = message.payload.value("config").toObject();
  Channel channel;
  channel.topic = message.topic;
  // Falls back to ref when no join ref was sent, so later pushes carry an identifier the client
  // knows.
  channel.joinRef =
      message.joinRef.isNull() || message.joinRef.isUndefined() ? message.ref : message.joinRef;
  channel.isPrivate = config.value("private").toBool();
  channel.receiveOwn = config.value("broadcast").toObject().value("self").toBool();
  channel.acknowledge = config.value("broadcast").toObject().value("ack").toBool();

  Caller caller = connection->caller;
  // The token replaces the connection's caller before the topic checks, so it stays in effect even
  // if this join is refused.
  if (const QString token = message.payload.value("access_token").toString(); !token.isEmpty()) {
    auto verified = CallerResolver(context_).fromToken(token.toUtf8());
    if (!verified) {
      reply(socket.data(), message, QStringLiteral("error"),
            QJsonObject{{"reason", "Invalid JWT: the access token could not be verified"}});
      co_return;
    }
    caller = *verified;
    connection->caller = caller;
  }
  if (!message.topic.startsWith(kTopicPrefix)) {
    reply(socket.data(), message, QStringLiteral("error"),
          QJsonObject{{"reason", "unknown topic"}});
    co_return;
  }
  // Counts UTF-8 bytes: 255 plus the 9-byte prefix, so a 264-byte topic passes and 265 fails.
  if (message.topic.toUtf8().size() > kMaxTopicBytes + kTopicPrefix.size()) {
    reply(socket.data(), message, QStringLiteral("error"),
          QJsonObject{{"reason", "Topic name too long"}});
    co_return;
  }
  // Rejoining a topic already held does not count against the 100-channel limit.
  if (!connection->channels.count(message.topic) && connection->channels.size() >= kMaxChannels) {
    reply(socket.data(), message, QStringLiteral("error"),
          QJsonObject{{"reason", "Too many channels"}});
    co_return;
  }
  if (channel.isPrivate) {
    const QString name = message.topic.mid(kTopicPrefix.size());
    QList<PgStatement> outcomeStatements{
        PgStatement{"select realtime.can_join_private($1)", {name.toUtf8()}}};
    const auto outcome = co_await runAsCaller(context_.pool, caller, std::move(outcomeStatements));
    // The socket may have closed or its connection been erased during the query; either ends the
    // join silently.
    if (!socket || !find(socket.data())) co_return;
    if (!outcome || outcome->first().text(0, 0) != "t") {
      reply(socket.data(), message, QStringLiteral("error"),
            QJsonObject{{"reason", unauthorisedToRead(name)}});
      co_return;
    }
  }
  // A rejoin overwrites the earlier entry with the new settings.
  find(socket.data())->channels[message.topic] = channel;
  reply(socket.data(), message, QStringLiteral("ok"),
        QJsonObject{{"postgres_changes", QJsonArray()}});
}

void RealtimeHub::broadcast(QWebSocket *sender, const PhoenixMessage &message) {
  Connection *origin = find(sender);
  if (!origin) return;
  const auto joined = origin->channels.find(message.topic);
  if (joined == origin->channels.end()) {
    reply(sender, message, QStringLiteral("error"), QJsonObject{{"reason", "not joined"}});
    return;
  }
  const Channel from = joined->second;
  // Clients may not write to private channels; only database notices reach them.
  if (from.isPrivate) {
    reply(sender, message, QStringLiteral("error"),
          QJsonObject{{"reason", QStringLiteral("Unauthorized: You do not have permissions to "
                                                "write to this Channel topic: %1")
                                     .arg(message.topic.mid(kTopicPrefix.size()))}});
    return;
  }
  for (auto &[socket, connection] : connections_) {
    const auto channel = connection.channels.find(message.topic);
    // As from is public here, only public subscriptions to the topic receive it, each with its own
    // join ref and no ref.
    if (channel == connection.channels.end() || channel->second.isPrivate != from.isPrivate)
      continue;
    // The sender gets its own broadcast back only when it joined with broadcast.self.
    if (socket == sender && !from.receiveOwn) continue;
    PhoenixMessage relayed;
    relayed.joinRef = channel->second.joinRef;
    relayed.topic = message.topic;
    relayed.event = QStringLiteral("broadcast");
    relayed.payload = message.payload;
    send(connection, relayed);
  }
  // With broadcast.ack the sender gets ok after the relay.
  if (from.acknowledge) reply(sender, message, QStringLiteral("ok"));
}

// The notice is a JSON object with topic (without the prefix), event and payload, delivered only
// to private channels of that topic.
void RealtimeHub::deliverDatabaseNotice(const QByteArray &notice) {
  const QJsonObject object = QJsonDocument::fromJson(notice).object();
  const QString topic = kTopicPrefix + object.value("topic").toString();
  PhoenixMessage message;
  message.topic = topic;
  message.event = QStringLiteral("broadcast");
  message.payload = QJsonObject{{"type", "broadcast"},
                                {"event", object.value("event").toString()},
                                {"payload", object.value("payload")}};
  for (auto &[socket, connection] : connections_) {
    const auto channel = connection.channels.find(topic);
    if (channel == connection.channels.end() || !channel->second.isPrivate) continue;
    // message is reused for every receiver; only the join ref changes per subscription.
    message.joinRef = channel->second.joinRef;
    send(connection, message);
  }
}

}  // namespace velatto::backend
