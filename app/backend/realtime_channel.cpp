/*
 * Keeps one channel joined on the backend's realtime websocket for as long as subscribe is in
 * effect, and passes its broadcast events on as signals. subscribe opens the socket; on connect
 * the channel sends phx_join and starts the heartbeat, and onMessage reads the join reply to set
 * joined_ and emit joined or joinRefused. wanted_ records that the channel is wanted: while it is
 * set, a lost socket reconnects through scheduleReconnect, and a channel error or refused join
 * rejoins through scheduleRejoin, each with rising delays. unsubscribe clears wanted_, stops all
 * three timers and leaves the channel. ref_ numbers every outgoing message, and joinRef_ holds the
 * ref of the latest join.
 */
#include "app/backend/realtime_channel.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace velatto::backend {

namespace {
// The delay for attempt n: attempts 0 to 5 wait 1, 2, 5, 10, 10 and 10 seconds, because later
// attempts keep using the last entry.
constexpr std::array<int, 5> kReconnectDelaysMs{1000, 2000, 5000, 10000, 10000};
}

RealtimeChannel::RealtimeChannel(const platform::RuntimeConfig &config, platform::Clock &clock,
                                 QString topic, bool isPrivate, QObject *parent)
    : QObject(parent),
      config_(config),
      clock_(clock),
      topic_(std::move(topic)),
      private_(isPrivate),
      heartbeat_(clock.makeTimer()),
      reconnect_(clock.makeTimer()),
      rejoin_(clock.makeTimer()) {}

// Stops the timers, whose callbacks capture this, and leaves the channel before the object goes
// away.
RealtimeChannel::~RealtimeChannel() {
  unsubscribe();
}

// https maps to wss and any other scheme to ws. A trailing slash is dropped, so a path of /api/
// becomes /api/realtime/v1/websocket.
QUrl RealtimeChannel::socketUrl(const QString &backendUrl, const QString &anonKey) {
  QUrl url(backendUrl);
  url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss")
                                                       : QStringLiteral("ws"));
  url.setPath(url.path().chopped(url.path().endsWith(u'/') ? 1 : 0) +
              QStringLiteral("/realtime/v1/websocket"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("apikey"), anonKey);
  query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
  url.setQuery(query);
  return url;
}

// Both backoffs restart at 1 s. When a socket already exists, this only stores the token and sends
// no new join.
void RealtimeChannel::subscribe(const QString &accessToken) {
  accessToken_ = accessToken;
  wanted_ = true;
  reconnectAttempt_ = 0;
  rejoinAttempt_ = 0;
  if (!socket_) connectSocket();
}

void RealtimeChannel::unsubscribe() {
  wanted_ = false;
  heartbeat_->stop();
  reconnect_->stop();
  rejoin_->stop();
  // phx_leave goes out only when the channel is joined and the socket is connected. Our slots are
  // disconnected first so the close never reaches onDisconnected.
  if (socket_) {
    if (joined_) send(QStringLiteral("realtime:") + topic_, QStringLiteral("phx_leave"), {}, true);
    socket_->disconnect(this);
    socket_->close();
    // Closing may still deliver queued signals: let the event loop drop the socket.
    socket_.release()->deleteLater();
  }
  joined_ = false;
}

void RealtimeChannel::setAccessToken(const QString &accessToken) {
  // The token is stored for the next join, and a joined channel receives it at once as an
  // access_token event.
  accessToken_ = accessToken;
  if (joined_) {
    send(QStringLiteral("realtime:") + topic_, QStringLiteral("access_token"),
         QJsonObject{{QStringLiteral("access_token"), accessToken}}, true);
  }
}

void RealtimeChannel::connectSocket() {
  socket_ = std::make_unique<QWebSocket>();
  // A successful connection resets the reconnect backoff, joins and starts the heartbeat; open
  // itself only starts connecting.
  connect(socket_.get(), &QWebSocket::connected, this, [this] {
    reconnectAttempt_ = 0;
    sendJoin();
    scheduleHeartbeat();
  });
  connect(socket_.get(), &QWebSocket::textMessageReceived, this, &RealtimeChannel::onMessage);
  connect(socket_.get(), &QWebSocket::disconnected, this, &RealtimeChannel::onDisconnected);
  socket_->open(socketUrl(config_.backendUrl, config_.anonKey));
}

void RealtimeChannel::sendJoin() {
  // Each join takes a new ref, so a late reply to an earlier join no longer matches joinRef_. With
  // self false the service does not echo our own broadcasts back.
  joinRef_ = QString::number(++ref_);
  QJsonObject payload{
      {QStringLiteral("config"),
       QJsonObject{{QStringLiteral("broadcast"),
                    QJsonObject{{QStringLiteral("self"), false}, {QStringLiteral("ack"), false}}},
                   {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}}},
                   {QStringLiteral("postgres_changes"), QJsonArray()},
                   {QStringLiteral("private"), private_}}}};
  if (!accessToken_.isEmpty()) payload.insert(QStringLiteral("access_token"), accessToken_);
  QJsonObject message{{QStringLiteral("topic"), QStringLiteral("realtime:") + topic_},
                      {QStringLiteral("event"), QStringLiteral("phx_join")},
                      {QStringLiteral("payload"), payload},
                      {QStringLiteral("ref"), joinRef_},
                      {QStringLiteral("join_ref"), joinRef_}};
  socket_->sendTextMessage(
      QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

// Every kHeartbeat for as long as the connection lasts: the service drops silent sockets.
void RealtimeChannel::scheduleHeartbeat() {
  heartbeat_->start(kHeartbeat, [this] {
    send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, false);
    scheduleHeartbeat();
  });
}

void RealtimeChannel::send(const QString &topic, const QString &event, const QJsonObject &payload,
                           bool withJoinRef) {
  // Messages are dropped silently unless the socket is connected. Channel messages carry join_ref,
  // while the heartbeat on the "phoenix" topic does not.
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
  QJsonObject message{{QStringLiteral("topic"), topic},
                      {QStringLiteral("event"), event},
                      {QStringLiteral("payload"), payload},
                      {QStringLiteral("ref"), QString::number(++ref_)}};
  if (withJoinRef) message.insert(QStringLiteral("join_ref"), joinRef_);
  socket_->sendTextMessage(
      QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void RealtimeChannel::onMessage(const QString &text) {
  // Text that does not parse gives an empty object, which fails the topic check; other topics,
  // including heartbeat replies, are ignored. Only a reply whose ref matches the latest join
  // counts as the join answer.
  const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
  if (message.value(QLatin1String("topic")).toString() != QStringLiteral("realtime:") + topic_)
    return;
  const QString event = message.value(QLatin1String("event")).toString();
  const QJsonObject payload = message.value(QLatin1String("payload")).toObject();
  if (event == QLatin1String("phx_reply") &&
      message.value(QLatin1String("ref")).toString() == joinRef_) {
    if (payload.value(QLatin1String("status")).toString() == QLatin1String("ok")) {
      joined_ = true;
      rejoinAttempt_ = 0;
      emit joined();
    } else {
      joined_ = false;
      emit joinRefused(payload.value(QLatin1String("response"))
                           .toObject()
                           .value(QLatin1String("reason"))
                           .toString());
      scheduleRejoin();
    }
  } else if (event == QLatin1String("broadcast")) {
    emit broadcast(payload.value(QLatin1String("event")).toString(),
                   payload.value(QLatin1String("payload")).toObject());
  } else if (event == QLatin1String("phx_error") || event == QLatin1String("phx_close")) {
    // The channel ended while the connection lives on (the service restarted the channel, or
    // closed it): join again, or notices would silently stop arriving.
    joined_ = false;
    scheduleRejoin();
  }
}

void RealtimeChannel::scheduleRejoin() {
  // The timer callback checks again, so an unsubscribe or a successful join in the meantime
  // cancels it. A socket that is still connecting is left alone, because its connected handler
  // sends the join.
  if (!wanted_) return;
  const int delay = kReconnectDelaysMs[static_cast<size_t>(
      std::min<int>(rejoinAttempt_, kReconnectDelaysMs.size() - 1))];
  ++rejoinAttempt_;
  rejoin_->start(std::chrono::milliseconds(delay), [this] {
    if (!wanted_ || joined_) return;
    if (!socket_) {
      connectSocket();
    } else if (socket_->state() == QAbstractSocket::ConnectedState) {
      sendJoin();
    }
  });
}

void RealtimeChannel::onDisconnected() {
  // The socket is released with deleteLater because this runs inside its own signal. Heartbeat and
  // rejoin stop, since a new connection joins by itself.
  joined_ = false;
  heartbeat_->stop();
  rejoin_->stop();
  if (socket_) socket_.release()->deleteLater();
  if (wanted_) scheduleReconnect();
}

void RealtimeChannel::scheduleReconnect() {
  const int delay = kReconnectDelaysMs[static_cast<size_t>(
      std::min<int>(reconnectAttempt_, kReconnectDelaysMs.size() - 1))];
  ++reconnectAttempt_;
  reconnect_->start(std::chrono::milliseconds(delay), [this] {
    // Connects only if the channel is still wanted and has no socket, so a subscribe in between
    // does not open a second one.
    if (wanted_ && !socket_) connectSocket();
  });
}

}  // namespace velatto::backend
