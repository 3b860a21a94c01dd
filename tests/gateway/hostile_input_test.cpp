// Attacks on the gateway and the auth rules, one table: each case is tried, its refusal checked,
// and the gateway must still answer (with the database) afterwards.

#include "gateway_http.h"
#include "raw_http.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUuid>
#include <QWebSocket>

#include <functional>

#include <gtest/gtest.h>

namespace velatto::testing {
namespace {

// Tenant that every member made by newMember belongs to, and whose ACL topic the realtime case
// joins.
const QString kDemo = QStringLiteral("11111111-1111-4111-8111-111111111111");
// Password given to every member newMember creates, and the default for signIn; the forced-change
// cases replace it with other values.
const QString kPassword = QStringLiteral("Demo@2026");

// Random UUID without braces, so it drops straight into SQL string literals and REST filters. Its
// first eight characters are used as short unique suffixes.
QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A loopback address of its own for each case that runs into a per-address limit: the limits
// stay untouched for the other suites (127.0.0.1) and for the sanitized run of this one.
QString freshLoopbackAddress() {
  QRandomGenerator *random = QRandomGenerator::global();
  return QStringLiteral("127.%1.%2.%3")
      .arg(random->bounded(1, 255))
      .arg(random->bounded(0, 256))
      .arg(random->bounded(1, 255));
}

// Compact form, so bodies carry no whitespace and the raw requests built from them stay short.
QByteArray json(const QJsonObject &object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A realtime client speaking Phoenix 1.0.0 over a real websocket.
class RealtimeClient {
 public:
  // The handlers are connected before open(), so messages sent right after the handshake are
  // already captured. received_ keeps every message for the client's whole life; a message that is
  // not a JSON object is stored as an empty object.
  explicit RealtimeClient(const TestBackend &backend) {
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString &text) {
      received_.append(QJsonDocument::fromJson(text.toUtf8()).object());
    });
    QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed_ = true; });
    // Takes host and port from the backend's HTTP URL and swaps only the scheme and path.
    QUrl url(backend.url);
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/realtime/v1/websocket"));
    // vsn=1.0.0 selects the object message form (topic, event, payload, ref) that push writes and
    // expect reads. The anon key goes in the query because a browser websocket cannot set headers.
    url.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(backend.anonKey));
    socket_.open(url);
    // waitFor never fails. If the socket is not connected after 5 s the constructor still returns,
    // and the cases notice through a missing reply or close.
    waitFor([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
  }

  // ref_ is incremented before the send, so the first push carries ref "1". replyTo later matches
  // against this value.
  void push(const QString &topic, const QString &event, const QJsonObject &payload) {
    socket_.sendTextMessage(QString::fromUtf8(json(QJsonObject{{"topic", topic},
                                                               {"event", event},
                                                               {"payload", payload},
                                                               {"ref", QString::number(++ref_)},
                                                               {"join_ref", "1"}})));
  }

  // The first message received (from now on or already) that `matches`, if any within 5 s.
  std::optional<QJsonObject> expect(const std::function<bool(const QJsonObject &)> &matches) {
    // Each poll rescans every message received so far. A message that arrived before the call
    // therefore counts as well.
    std::optional<QJsonObject> found;
    waitFor([&] {
      for (const QJsonObject &message : received_) {
        if (matches(message)) found = message;
      }
      return found.has_value();
    });
    // Empty if nothing matched within waitFor's 5 s; the callers ASSERT or EXPECT on that.
    return found;
  }

  std::optional<QJsonObject> replyTo(const QString &topic) {
    // Reads ref_ at the moment of the call, so it must follow the push it answers with no other
    // push in between. Otherwise it would wait for the reply to the later push.
    const QString ref = QString::number(ref_);
    return expect([&](const QJsonObject &m) {
      return m.value("topic").toString() == topic && m.value("event") == "phx_reply" &&
             m.value("ref").toString() == ref;
    });
  }

  QWebSocket &socket() { return socket_; }
  // Set by the disconnected handler; only meaningful after events have been processed, for example
  // by waitFor.
  [[nodiscard]] bool closed() const { return closed_; }

  // Checks done before each slice of up to 20 ms of event processing, and stops on success or once
  // ms have passed. It reports nothing, so callers check the state themselves afterwards. It is
  // static so cases can use it without a client of their own.
  static void waitFor(const std::function<bool()> &done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

 private:
  // Owned by the client; destroying the client closes the connection.
  QWebSocket socket_;
  // Every decoded message in arrival order; never cleared.
  QList<QJsonObject> received_;
  // Ref of the latest push.
  int ref_ = 0;
  // True once the server or the network ends the connection.
  bool closed_ = false;
};

class HostileInputTest : public ::testing::Test {
 protected:
  // Runs once for the suite. Every case shares the one GatewayHttp built here.
  static void SetUpTestSuite() {
    auto backend = TestBackend::fromEnvironment();
    ASSERT_TRUE(backend.has_value()) << backend.error().toStdString();
    // Freed in TearDownTestSuite; every helper below goes through this pointer.
    http_ = new GatewayHttp(*backend);
  }

  static void TearDownTestSuite() {
    delete http_;
    http_ = nullptr;
  }

  // Runs the statement over the backend's direct SQL channel and records a failure if it errors.
  // It returns the result as text, or an empty string on error. Booleans therefore come back as
  // "t" or "f".
  static QString sql(const QString &statement) {
    auto result = http_->backend().sql(statement);
    EXPECT_TRUE(result.has_value()) << result.error().toStdString();
    return result.value_or(QString());
  }

  // A staff member of the demo park of this run only (so the cases never disturb shared
  // accounts); returns the e-mail.
  static QString newMember(bool mustChangePassword = false, const QString &group = {}) {
    // The first eight characters of a fresh UUID keep each run's e-mails distinct, for example id
    // "1234abcd-…" gives "hostil-1234abcd@…".
    const QString id = newId();
    const QString email = QStringLiteral("hostil-%1@parquedemo.com.br").arg(id.left(8));
    // One statement both creates the auth user with the shared password and the admin_tenant
    // profile in kDemo. %5 becomes the literal null when no group is given. %6 sets
    // deve_trocar_senha, which is the flag the forced-change cases depend on.
    sql(QStringLiteral(
            "select auth.create_user('%1', '%2', '{}', '%3');"
            "insert into admin_profiles (user_id, tenant_id, email, nome, role, grupo_id, "
            "deve_trocar_senha) values ('%3', '%4', '%1', 'Hostil', 'admin_tenant', %5, %6)")
            .arg(email, kPassword, id, kDemo,
                 group.isEmpty() ? QStringLiteral("null") : "'" + group + "'",
                 mustChangePassword ? QStringLiteral("true") : QStringLiteral("false")));
    return email;
  }

  // Password grant sent with no bearer token. On refusal the body is an error object, so
  // accessToken on it yields an empty token.
  static QJsonObject signIn(const QString &email, const QString &password = kPassword) {
    return http_
        ->send("POST", "/auth/v1/token?grant_type=password", {},
               json({{"email", email}, {"password", password}}))
        .json()
        .object();
  }

  // Empty when the session has no access_token, which is what the ASSERT_FALSE(… isEmpty()) checks
  // catch.
  static QByteArray accessToken(const QJsonObject &session) {
    return session.value("access_token").toString().toUtf8();
  }

  // Sends the same value as new and confirmation, so only the server's own rules can refuse it.
  static HttpResult changePassword(const QByteArray &token, const QString &password) {
    return http_->send("POST", "/functions/v1/auth-force-change-password", token,
                       json({{"novaSenha", password}, {"confirmarSenha", password}}));
  }

  // Refresh grant with no bearer token; only the body identifies the session.
  static HttpResult refresh(const QString &refreshToken) {
    return http_->send("POST", "/auth/v1/token?grant_type=refresh_token", {},
                       json({{"refresh_token", refreshToken}}));
  }

  // Status of the current-user endpoint. The cases read 200 as a live session and 403 as one that
  // has been ended.
  static int userStatus(const QByteArray &token) {
    return http_->send("GET", "/auth/v1/user", token).status;
  }

  // Raw socket client that connects from `from`. The default is the address the other suites
  // share, so only cases that trip per-address limits pass a fresh one.
  static RawHttp raw(const QString &from = QStringLiteral("127.0.0.1")) {
    return RawHttp(http_->backend().url, from);
  }

  // Used as the apikey header of the hand-built raw requests.
  static QByteArray anonKey() { return http_->backend().anonKey.toUtf8(); }

  // Inline static so the one instance needs no out-of-class definition.
  static inline GatewayHttp *http_ = nullptr;
};

TEST_F(HostileInputTest, EveryAttackIsRefusedAndTheGatewayKeepsServing) {
  // A second tenant and a group inside it give the cross-tenant cases something that belongs to
  // someone else.
  const QString otherTenant = newId();
  const QString otherGroup = newId();
  sql(QStringLiteral(
          "insert into tenants (id, slug, nome) values ('%1', 'hostil-%2', 'Hostil');"
          "insert into grupos_usuario (id, tenant_id, nome) values ('%3', '%1', 'Deles')")
          .arg(otherTenant, otherTenant.left(8), otherGroup));
  // Signed in once up front. Later cases reuse these tokens, so none of them may end these
  // sessions.
  const QByteArray manager = accessToken(signIn(QStringLiteral("gerente@parquedemo.com.br")));
  const QByteArray operatorToken =
      accessToken(signIn(QStringLiteral("operador@parquedemo.com.br")));
  ASSERT_FALSE(manager.isEmpty() || operatorToken.isEmpty());
  // The key of an error-report DSN is its user-info part, which the ingest endpoint takes as
  // sentry_key.
  const QString sentryKey = QUrl(http_->backend().sentryDsn).userName();

  // Each entry pairs a label with a lambda that captures the locals above by reference. The loop
  // at the end runs them in order.
  const struct {
    const char *attack;
    std::function<void()> run;
  } cases[] = {
      // --- 1: the error-report ingest and client-supplied lengths ------------------------------
      {"an envelope item whose length overflows",
       [&] {
         // A header line with a 32-character event_id, then an item header declaring a length just
         // below the largest signed 64-bit value, then a 2-byte payload. The declared length can
         // never match what follows, and 400 is required rather than a failed allocation or a
         // crash.
         const QByteArray envelope =
             "{\"event_id\":\"" + QByteArray(32, 'a') +
             "\"}\n{\"type\":\"event\",\"length\":9223372036854775000}\n{}\n";
         const HttpResult result =
             http_->send("POST", "/api/1/envelope/?sentry_key=" + sentryKey.toUtf8(), {}, envelope,
                         {{"Content-Type", "application/x-sentry-envelope"}});
         EXPECT_EQ(result.status, 400) << result.body.constData();
       }},
      // --- 2: memory: bodies, heads, frames and topics ----------------------------------------
      {"a 10 GB body announced",
       [&] {
         // 10737418240 is 10 × 2^30 bytes and does not fit in 32 bits. The head alone must draw
         // 413, since no body byte is ever sent.
         const QByteArray answer = raw().exchange(
             "POST /rest/v1/tipos_ingresso HTTP/1.1\r\nHost: x\r\nContent-Length: "
             "10737418240\r\n\r\n");
         EXPECT_EQ(RawHttp::status(answer), 413) << answer.constData();
       }},
      {"a chunked body past the limit",
       [&] {
         // Stays open so the body can be streamed after the head, and the answer is read from the
         // same socket.
         auto socket = raw().open();
         ASSERT_TRUE(socket);
         socket->write(
             "POST /rest/v1/tipos_ingresso HTTP/1.1\r\nHost: x\r\n"
             "Transfer-Encoding: chunked\r\n\r\n");
         // The size line is the hex of 1048576, "100000", followed by exactly that many bytes.
         // Each chunk is therefore a valid 1 MiB chunk and only the running total can trip the
         // limit.
         const QByteArray chunk =
             QByteArray::number(1024 * 1024, 16) + "\r\n" + QByteArray(1024 * 1024, 'x') + "\r\n";
         // At most 10 MiB is sent, and sending stops early once the gateway has closed the
         // connection after refusing.
         for (int i = 0; i < 10 && socket->state() == QAbstractSocket::ConnectedState; ++i) {
           socket->write(chunk);
           socket->waitForBytesWritten(2000);
         }
         EXPECT_EQ(RawHttp::status(RawHttp::readAll(*socket, 5000)), 413);
       }},
      {"a 200 KiB header",
       [&] {
         // A single 200 KiB field, so only the size of the head can trigger 431.
         const QByteArray answer = raw().exchange("GET /health HTTP/1.1\r\nHost: x\r\nX-Big: " +
                                                  QByteArray(200 * 1024, 'a') + "\r\n\r\n");
         EXPECT_EQ(RawHttp::status(answer), 431) << answer.left(200).constData();
       }},
      {"150 header fields",
       [&] {
         QByteArray head = "GET /health HTTP/1.1\r\nHost: x\r\n";
         // Each field is a few bytes, so the whole head stays small and only the count of fields
         // can trigger 431.
         for (int i = 0; i < 150; ++i) head += "X-" + QByteArray::number(i) + ": 1\r\n";
         EXPECT_EQ(RawHttp::status(raw().exchange(head + "\r\n")), 431);
       }},
      {"a 100 KiB request target",
       [&] {
         // A 100 KiB query string in the request target must draw 414 before any query reaches the
         // table.
         EXPECT_EQ(RawHttp::status(raw().exchange("GET /rest/v1/tenants?nome=eq." +
                                                  QByteArray(100 * 1024, 'x') +
                                                  " HTTP/1.1\r\nHost: x\r\n\r\n")),
                   414);
       }},
      {"Content-Length beside Transfer-Encoding (smuggling)",
       [&] {
         // Content-Length says 4 while the chunked body "0\r\n\r\n" is 5 bytes. The two framings
         // disagree, and the gateway must refuse with 400 instead of picking one.
         EXPECT_EQ(RawHttp::status(
                       raw().exchange("POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n"
                                      "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n")),
                   400);
       }},
      {"a 2 MiB websocket message",
       [&] {
         // A real websocket, so frame limits are hit exactly as a browser would hit them.
         RealtimeClient client(http_->backend());
         // Frame size raised above the message size, so the 2 MiB arrive as one frame rather than
         // fragments.
         client.socket().setOutgoingFrameSize(4 * 1024 * 1024);  // one frame, as browsers send
         client.socket().sendTextMessage(QString(2 * 1024 * 1024, QLatin1Char('x')));
         // The case passes only if the server, not the client, ends the connection. The close code
         // checked next is 1009 in RFC 6455.
         RealtimeClient::waitFor([&] { return client.closed(); });
         EXPECT_TRUE(client.closed());
         EXPECT_EQ(client.socket().closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
       }},
      {"a 1,000-character channel topic",
       [&] {
         RealtimeClient client(http_->backend());
         // 9 + 1000 = 1009 characters.
         const QString topic = QStringLiteral("realtime:") + QString(1000, QLatin1Char('t'));
         client.push(topic, QStringLiteral("phx_join"), QJsonObject{{"config", QJsonObject{}}});
         // The join must be answered, with an error status, rather than ignored or answered by
         // dropping the socket.
         const auto reply = client.replyTo(topic);
         ASSERT_TRUE(reply);
         EXPECT_EQ(reply->value("payload").toObject().value("status").toString(), "error");
       }},
      // --- 3: connections that never finish or never end --------------------------------------
      {"one header byte at a time (slowloris)",
       [&] {
         auto socket = raw().open();
         ASSERT_TRUE(socket);
         // The head never ends. Once these bytes are used up the loop keeps adding "a" to the same
         // field.
         const QByteArray head = "GET /health HTTP/1.1\r\nHost: x\r\nX-Slow: ";
         QElapsedTimer clock;
         clock.start();
         QByteArray answer;
         // Stops when the gateway closes the connection or after 15 s. Each pass waits at most 500
         // ms for an answer, so about one byte is sent per half second.
         for (int i = 0;
              clock.elapsed() < 15000 && socket->state() == QAbstractSocket::ConnectedState; ++i) {
           socket->write(i < head.size() ? head.mid(i, 1) : QByteArray("a"));
           socket->flush();
           if (socket->waitForReadyRead(500)) answer += socket->readAll();
         }
         // Collects anything that arrived between the last wait and the close.
         answer += socket->readAll();
         EXPECT_EQ(RawHttp::status(answer), 408) << answer.constData();
         // The 408 must come from the gateway's own header timeout, before the 15 s the loop would
         // give up at.
         EXPECT_LT(clock.elapsed(), 15000);
       }},
      {"more connections from one address than it may hold",
       [&] {
         // The sockets stay open as long as this vector lives, which is until the lambda returns,
         // so all 256 count against the address together.
         std::vector<std::unique_ptr<QTcpSocket>> held;
         const RawHttp from = raw(freshLoopbackAddress());
         for (int i = 0; i < 256; ++i) {
           auto socket = from.open();
           ASSERT_TRUE(socket);
           held.push_back(std::move(socket));
         }
         // The 257th connection from the same address must be refused with 503 within 3 s.
         const QByteArray answer = from.exchange("GET /health HTTP/1.1\r\nHost: x\r\n\r\n", 3000);
         EXPECT_EQ(RawHttp::status(answer), 503) << answer.constData();
       }},
      // --- 4: the forced password change --------------------------------------------------------
      {"a forced change with a logged-out session's token",
       [&] {
         // A member who must change the password, so only the logout can explain a refusal.
         const QString email = newMember(true);
         const QByteArray token = accessToken(signIn(email));
         // Logout must end the session even though the access token itself is not expired.
         ASSERT_EQ(http_->send("POST", "/auth/v1/logout", token).status, 204);
         const HttpResult result = changePassword(token, QStringLiteral("Nova@2026x"));
         EXPECT_EQ(result.status, 401) << result.body.constData();
         // "t" is the text form of true: the refused change left the flag set.
         EXPECT_EQ(
             sql(QStringLiteral("select deve_trocar_senha from admin_profiles where email = '%1'")
                     .arg(email)),
             "t");
       }},
      {"a forced change by a customer and by a member who need not change",
       [&] {
         // A customer has no admin profile, so the forced change does not apply to it.
         const QByteArray customer =
             accessToken(signIn(QStringLiteral("cliente@parquedemo.com.br")));
         EXPECT_EQ(changePassword(customer, QStringLiteral("Nova@2026x")).status, 403);
         // A member created without the flag is refused as well, with the message checked below.
         const QByteArray member = accessToken(signIn(newMember(false)));
         const HttpResult result = changePassword(member, QStringLiteral("Nova@2026x"));
         EXPECT_EQ(result.status, 403);
         EXPECT_EQ(result.json().object().value("error").toString(),
                   "A troca de senha não é exigida para esta conta.");
       }},
      {"a forced change leaves no other session alive",
       [&] {
         const QString email = newMember(true);
         // Two sessions of the same member. After the change only the one that made it may
         // survive.
         const QByteArray first = accessToken(signIn(email));
         const QByteArray second = accessToken(signIn(email));
         EXPECT_EQ(changePassword(first, QStringLiteral("Nova@2026x")).status, 200);
         // The other session is ended by the change, which the current-user endpoint reports as
         // 403.
         EXPECT_EQ(userStatus(second), 403);
         EXPECT_EQ(userStatus(first), 200);
         // The change cleared the flag, so a second forced change is refused just like one by a
         // member who was never flagged.
         EXPECT_EQ(changePassword(first, QStringLiteral("Outra@2026x")).status, 403);  // done once
       }},
      // --- 5: password guessing -----------------------------------------------------------------
      {"password guesses on one account",
       [&] {
         // A fresh address, so the per-address limit of the next case and of other runs cannot be
         // what trips here.
         const RawHttp from = raw(freshLoopbackAddress());
         // The e-mail is random and belongs to no account. Each guess is a plain 400 until the
         // per-account limit is reached.
         const QByteArray guess =
             RawHttp::request("POST", "/auth/v1/token?grant_type=password", anonKey(),
                              json({{"email", QStringLiteral("ninguem-%1@x.test").arg(newId())},
                                    {"password", "errada"}}));
         // The first ten guesses must all be ordinary failures; `<< i` names the one that was not.
         for (int i = 0; i < 10; ++i) EXPECT_EQ(RawHttp::status(from.exchange(guess)), 400) << i;
         const QByteArray answer = from.exchange(guess);
         // The eleventh guess must be refused as rate-limited, with the error code and a
         // Retry-After header in the raw answer.
         EXPECT_EQ(RawHttp::status(answer), 429) << answer.constData();
         EXPECT_TRUE(answer.contains("over_request_rate_limit"));
         EXPECT_TRUE(answer.contains("Retry-After: "));
       }},
      {"password guesses on many accounts from one address",
       [&] {
         // New address; each guess below uses a different e-mail, so no per-account limit can
         // apply.
         const RawHttp from = raw(freshLoopbackAddress());
         // Index of the first 429, or -1 while none has come. A refusal on the 31st request gives
         // 30.
         int refusedAt = -1;
         // Stops at the first refusal or after 40 tries.
         for (int i = 0; i < 40 && refusedAt < 0; ++i) {
           const QByteArray guess =
               RawHttp::request("POST", "/auth/v1/token?grant_type=password", anonKey(),
                                json({{"email", QStringLiteral("varios-%1@x.test").arg(newId())},
                                      {"password", "errada"}}));
           if (RawHttp::status(from.exchange(guess)) == 429) refusedAt = i;
         }
         // 30 at once; one more may have come back while the 30 bcrypts ran.
         EXPECT_GE(refusedAt, 30);
         EXPECT_LE(refusedAt, 36);
         // Other addresses still sign in.
         EXPECT_FALSE(accessToken(signIn(QStringLiteral("operador@parquedemo.com.br"))).isEmpty());
       }},
      {"maintenance-password guesses",
       [&] {
         // New address, so earlier maintenance guesses cannot have used up this one's allowance.
         const RawHttp from = raw(freshLoopbackAddress());
         const QByteArray guess =
             RawHttp::request("POST", "/rest/v1/rpc/validate_maintenance_password", anonKey(),
                              json({{"input_password", "errada"}}));
         // Same counting as above: the index of the first 429, stopping there or after 15 tries.
         int refusedAt = -1;
         for (int i = 0; i < 15 && refusedAt < 0; ++i) {
           if (RawHttp::status(from.exchange(guess)) == 429) refusedAt = i;
         }
         // At least one guess must pass before refusal, and refusal must come by the twelfth.
         EXPECT_GE(refusedAt, 1);
         EXPECT_LE(refusedAt, 11);
       }},
      // --- 8: pipelining
      // --------------------------------------------------------------------------
      {"pipelined requests, the first one slow",
       [&] {
         // The three requests go down one connection in a single write. The last one carries
         // Connection: close, so the gateway ends the connection after answering all three.
         const QByteArray key = anonKey();
         const QByteArray answer = raw().exchange(
             "GET /rest/v1/tenants?select=slug&slug=eq.parque-demo HTTP/1.1\r\nHost: "
             "x\r\napikey: " +
             key +
             "\r\n\r\nGET /health HTTP/1.1\r\nHost: x\r\n\r\nGET /rest/v1/nada HTTP/1.1\r\nHost: "
             "x\r\n"
             "apikey: " +
             key + "\r\nConnection: close\r\n\r\n");
         // Each marker is unique to one answer. The tenant row comes from the first, "status":"ok"
         // from the health check, and PGRST205 from the unknown table.
         const qsizetype tenant = answer.indexOf("parque-demo");
         const qsizetype health = answer.indexOf("\"status\":\"ok\"");
         const qsizetype missing = answer.indexOf("PGRST205");
         // tenant > 0 also requires that the first answer was found at all. The ordering requires
         // that the slow database answer was not overtaken by the health check.
         EXPECT_TRUE(tenant > 0 && tenant < health && health < missing) << answer.constData();
       }},
      // --- 9: realtime authorisation ------------------------------------------------------------
      {"a member made inactive keeps the private channel; a member forges a broadcast",
       [&] {
         // A member in a fixture group, needed for the private channel to accept the join.
         const QString email =
             newMember(false, QStringLiteral("c0000000-0000-4000-8000-000000000001"));
         const QString token = QString::fromUtf8(accessToken(signIn(email)));
         RealtimeClient client(http_->backend());
         // Private topic of kDemo's ACL; only members of that tenant may join it.
         const QString topic = QStringLiteral("realtime:tenant:%1:acl").arg(kDemo);
         // ack true makes the server reply to this client's own broadcasts, which is how the
         // refusal below becomes visible.
         client.push(topic, QStringLiteral("phx_join"),
                     QJsonObject{{"config", QJsonObject{{"private", true},
                                                        {"broadcast", QJsonObject{{"ack", true}}}}},
                                 {"access_token", token}});
         const auto joined = client.replyTo(topic);
         ASSERT_TRUE(joined);
         // The join must succeed first, otherwise the later close would prove nothing.
         ASSERT_EQ(joined->value("payload").toObject().value("status").toString(), "ok");
         // Sends a broadcast on the joined channel.
         client.push(
             topic, QStringLiteral("broadcast"),
             QJsonObject{{"type", "broadcast"}, {"event", "acl"}, {"payload", QJsonObject{}}});
         // With ack on, the broadcast gets a reply carrying the latest ref.
         const auto forged = client.replyTo(topic);
         ASSERT_TRUE(forged);
         // Members may listen on the ACL channel but not send on it.
         EXPECT_EQ(forged->value("payload").toObject().value("status").toString(), "error");
         // Marks the member inactive directly in the database, with no message to the client.
         sql(QStringLiteral("update admin_profiles set ativo = false where email = '%1'")
                 .arg(email));
         // The gateway must notice the change and close the channel on its own within 5 s.
         EXPECT_TRUE(client.expect([&](const QJsonObject &m) {
           return m.value("topic").toString() == topic && m.value("event") == "phx_close";
         }));
       }},
      // --- 10: refresh-token reuse --------------------------------------------------------------
      {"a rotated refresh token presented again",
       [&] {
         // A member made for this case, so revoking its sessions touches no one else.
         const QJsonObject session = signIn(newMember());
         // The first refresh rotates the token and must succeed.
         const HttpResult rotated = refresh(session.value("refresh_token").toString());
         ASSERT_EQ(rotated.status, 200);
         const QJsonObject newer = rotated.json().object();
         // The old refresh token cannot be used a second time.
         EXPECT_EQ(refresh(session.value("refresh_token").toString()).status, 400);
         // Presenting the old token revokes its whole family, so even the newer token is refused.
         EXPECT_EQ(refresh(newer.value("refresh_token").toString()).status, 400);  // family revoked
         // The access token from the revoked family no longer works either.
         EXPECT_EQ(userStatus(accessToken(newer)), 403);
       }},
      // --- 11: tenants
      // ------------------------------------------------------------------------------
      {"a manager links a member to another tenant's group",
       [&] {
         // Both ids are valid, but the group is otherwise tenant's, so the link must be refused
         // whatever the profile.
         const HttpResult result =
             http_->send("POST", "/rest/v1/admin_profile_grupos", manager,
                         json({{"admin_profile_id", "b0000000-0000-4000-8000-000000000001"},
                               {"grupo_id", otherGroup}}));
         EXPECT_EQ(result.status, 403) << result.body.constData();
       }},
      {"a quote token chosen by the caller (another tenant's, or not)",
       [&] {
         // A token already stored for the other tenant, so the first attempt reuses an existing
         // token.
         const QString token = QStringLiteral("tok-%1").arg(newId());
         sql(QStringLiteral(
                 "insert into cotacoes (tenant_id, numero_cotacao, token, tipo, validade_horas, "
                 "expira_em) values ('%1', 'Q1', '%2', 'ingresso', 24, now())")
                 .arg(otherTenant, token));
         // The other tenant's token, then a fresh one. Both must be refused, so the refusal rests
         // on the caller choosing a token at all, not on the collision.
         for (const QString &chosen : {token, QStringLiteral("tok-%1").arg(newId())}) {
           const HttpResult result = http_->send("POST", "/rest/v1/cotacoes", operatorToken,
                                                 json({{"tenant_id", kDemo},
                                                       {"numero_cotacao", newId()},
                                                       {"token", chosen},
                                                       {"tipo", "ingresso"},
                                                       {"validade_horas", 24},
                                                       {"expira_em", "2030-01-01T00:00:00Z"}}));
           EXPECT_EQ(result.status, 403) << result.body.constData();
         }
       }},
      // --- 12: passwords bcrypt cannot keep ------------------------------------------------------
      {"passwords with a NUL or past 72 bytes",
       [&] {
         // Flagged member, so the password change at the end is allowed up to its length check.
         const QString email = newMember(true);
         const HttpResult nul = http_->send(
             "POST", "/auth/v1/token?grant_type=password", {},
             "{\"email\":\"" + email.toUtf8() + "\",\"password\":\"Demo@2026\\u0000qualquer\"}");
         EXPECT_EQ(nul.status, 400);
         EXPECT_TRUE(nul.body.contains("NUL")) << nul.body.constData();
         // "Aa1" plus 70 letters is 73 ASCII characters, so 73 bytes, one past the 72 bytes bcrypt
         // uses.
         const QString tooLong = QStringLiteral("Aa1") + QString(70, QLatin1Char('b'));
         EXPECT_EQ(signIn(email, tooLong).value("error_code").toString(), "validation_failed");
         // Signed in with the original password; only the new password's length can be refused.
         const HttpResult change = changePassword(accessToken(signIn(email)), tooLong);
         EXPECT_EQ(change.status, 400);
         // The message must name the 72-byte limit.
         EXPECT_TRUE(change.json().object().value("error").toString().contains("72"));
       }},
      // --- 13: grammar
      // ------------------------------------------------------------------------------
      {"select aliases named like the internal ones",
       [&] {
         // Aliases shaped like names the gateway might use internally, at both the top level and
         // inside an embedded relation. They must come back exactly as asked.
         const HttpResult result = http_->send(
             "GET",
             "/rest/v1/"
             "tenants?select=_p:nome,_s:slug,_f:tenant_modulos(_p:modulo_slug)&slug=eq.parque-demo",
             operatorToken);
         ASSERT_EQ(result.status, 200) << result.body.constData();
         // First row of the array; the filter on slug leaves only the demo tenant.
         const QJsonObject row = result.json().array().first().toObject();
         EXPECT_EQ(row.value("_p").toString(), "Parque Demo");
         EXPECT_EQ(row.value("_s").toString(), "parque-demo");
         // The embedded relation keeps its own alias inside each element.
         EXPECT_TRUE(row.value("_f").toArray().first().toObject().contains("_p"));
       }},
      {"a statement past a program limit (SQLSTATE 54000)",
       [&] {
         // Filled below, so Qt::Uninitialized skips a pointless zero-fill.
         QByteArray noise(8000, Qt::Uninitialized);
         // 8000 bytes is 2000 quint32 values.
         QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()),
                                               noise.size() / 4);
         // toHex doubles the 8000 bytes to a 16000-character e-mail. Its random content cannot be
         // compressed, which pushes the statement past a database limit.
         const HttpResult result = http_->send(
             "POST", "/rest/v1/usuarios", operatorToken,
             json({{"tenant_id", kDemo}, {"email", QString::fromLatin1(noise.toHex())}}));
         // The 54xxx class of SQLSTATE must become 413, not a 500.
         EXPECT_EQ(result.status, 413) << result.body.constData();
         EXPECT_TRUE(result.code().startsWith("54"));
       }},
      {"a write whose body is not JSON",
       [&] {
         // Form-encoded body on a write endpoint.
         const HttpResult result =
             http_->send("POST", "/rest/v1/tipos_ingresso", operatorToken, "nome=x",
                         {{"Content-Type", "application/x-www-form-urlencoded"}});
         // Refused as an unsupported media type before any parsing of the body.
         EXPECT_EQ(result.status, 415);
         EXPECT_EQ(result.code(), "PGRST107");
       }},
  };

  // Every case runs even if an earlier one fails, and SCOPED_TRACE tags each failure with the
  // case's label.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.attack);
    c.run();
    // After each case, the gateway must still answer on its own and must still reach the database.
    EXPECT_EQ(http_->send("GET", "/health").status, 200) << c.attack;
    EXPECT_EQ(http_->send("GET", "/rest/v1/tenants?select=id&limit=1").status, 200) << c.attack;
  }
}

}  // namespace
}  // namespace velatto::testing
