// Token, error-report and realtime formats the gateway reads and writes.

#include "gateway/auth/jwt.h"
#include "gateway/ingest/sentry_envelope.h"
#include "gateway/realtime/phoenix_message.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace velatto::backend {
namespace {

// Shared by signing and by every accepted check; the second refused case swaps in another secret
// of the same minimum length, so only the key differs.
const QByteArray kSecret = "a-test-secret-of-at-least-32-characters";

TEST(JwtTest, VerifiesOnlyIntactUnexpiredHs256Tokens) {
  // exp is in the same units as the `now` argument of verify: checking at 1000 is before expiry,
  // while the Expired case checks at exactly 2000, so a token is already refused at its exp
  // instant.
  const QByteArray token =
      Jwt::sign({{"role", "authenticated"}, {"sub", "u1"}, {"exp", 2000.0}}, kSecret);
  const auto claims = Jwt::verify(token, kSecret, 1000);
  ASSERT_TRUE(claims.has_value());
  EXPECT_EQ(claims->value("sub").toString(), QStringLiteral("u1"));

  // Splitting on '.' gives header, payload and signature; the refused cases rebuild tokens from
  // these segments so that each one alters a single part.
  const QList<QByteArray> parts = token.split('.');
  // Payload with the role raised to service_role, base64url-encoded without padding, then placed
  // between the original header and signature, so the old signature no longer matches and the
  // expected failure is BadSignature.
  const QByteArray forgedPayload =
      QByteArray(R"({"role":"service_role","sub":"u1","exp":2000})")
          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  // A header naming alg none, paired below with an empty signature segment; verify must answer
  // with UnsupportedAlgorithm rather than BadSignature or Malformed.
  const QByteArray noneHeader =
      QByteArray(R"({"alg":"none","typ":"JWT"})")
          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  const struct {
    QByteArray token;
    QByteArray secret;
    qint64 now;
    JwtFailure failure;
  } refused[] = {
      {parts[0] + '.' + forgedPayload + '.' + parts[2], kSecret, 1000, JwtFailure::BadSignature},
      {token, "another-secret-of-at-least-32-characters", 1000, JwtFailure::BadSignature},
      {token, kSecret, 2000, JwtFailure::Expired},
      {noneHeader + '.' + parts[1] + '.', kSecret, 1000, JwtFailure::UnsupportedAlgorithm},
      {parts[0] + '.' + parts[1], kSecret, 1000, JwtFailure::Malformed},
      {"not a token", kSecret, 1000, JwtFailure::Malformed},
  };
  for (const auto &r : refused) {
    const auto result = Jwt::verify(r.token, r.secret, r.now);
    // Streaming the token into the failure message shows which case broke.
    ASSERT_FALSE(result.has_value()) << r.token.constData();
    EXPECT_EQ(result.error(), r.failure) << r.token.constData();
  }
}

TEST(SentryEnvelopeTest, KeepsEventItemsWithOrWithoutLength) {
  const QByteArray event = R"({"message":"falhou","level":"error"})";
  // The envelope holds a header line with event_id abc; an attachment whose length of 3 covers
  // "x\ny", so the length and not the newline ends it; an event item with an explicit byte length;
  // and an event item with no length, whose body runs to the next newline and carries its own
  // event_id def.
  const QByteArray data = R"({"event_id":"abc","sent_at":"2026-01-01T00:00:00Z"})"
                          "\n"
                          R"({"type":"attachment","length":3})"
                          "\n"
                          "x\ny\n"
                          R"({"type":"event","length":)" +
                          QByteArray::number(event.size()) + "}\n" + event +
                          "\n"
                          R"({"type":"event"})"
                          "\n"
                          R"({"event_id":"def","message":"outro"})"
                          "\n";
  const auto envelope = SentryEnvelope::parse(data);
  ASSERT_TRUE(envelope.has_value()) << envelope.error().toStdString();
  // Only the two event items are kept; the attachment is skipped.
  ASSERT_EQ(envelope->events.size(), 2);
  // The first event body has no event_id, so "abc" can only come from the envelope header line.
  EXPECT_EQ(envelope->events[0].value("event_id").toString(), QStringLiteral("abc"));
  EXPECT_EQ(envelope->events[0].value("message").toString(), QStringLiteral("falhou"));
  EXPECT_EQ(envelope->events[1].value("event_id").toString(), QStringLiteral("def"));

  // Refused inputs are a header that is not JSON, a length of 999 that runs past the end of the
  // data, and an item body that is not JSON.
  for (const QByteArray &bad :
       {QByteArray("not json\n"), QByteArray("{}\n{\"type\":\"event\",\"length\":999}\n{}"),
        QByteArray("{}\n{\"type\":\"event\"}\nnot json\n")}) {
    EXPECT_FALSE(SentryEnvelope::parse(bad).has_value()) << bad.constData();
  }
}

TEST(PhoenixMessageTest, ReadsBothProtocolVersionsAndBinaryBroadcasts) {
  const auto v1 = PhoenixMessage::decodeText(
      R"({"topic":"realtime:t","event":"phx_join","payload":{"config":{"private":true}},"ref":"1","join_ref":"1"})",
      PhoenixMessage::Version::V1);
  ASSERT_TRUE(v1.has_value());
  EXPECT_EQ(v1->event, QStringLiteral("phx_join"));
  EXPECT_TRUE(v1->payload.value("config").toObject().value("private").toBool());

  // A version 2 message is a five-element array with the topic in third place; encode turns it
  // back into the same text.
  const auto v2 = PhoenixMessage::decodeText(R"(["1","2","phoenix","heartbeat",{}])",
                                             PhoenixMessage::Version::V2);
  ASSERT_TRUE(v2.has_value());
  EXPECT_EQ(v2->topic, QStringLiteral("phoenix"));
  EXPECT_EQ(v2->encode(PhoenixMessage::Version::V2),
            QStringLiteral(R"(["1","2","phoenix","heartbeat",{}])"));
  EXPECT_FALSE(PhoenixMessage::decodeText(R"(["1","2","phoenix"])", PhoenixMessage::Version::V2)
                   .has_value());
  EXPECT_FALSE(PhoenixMessage::decodeText("{", PhoenixMessage::Version::V1).has_value());

  // kind 3, join ref "1", ref "2", topic "realtime:t", event "acl", no metadata, JSON payload
  QByteArray frame;
  frame.append(char(3))
      .append(char(1))
      .append(char(1))
      .append(char(10))
      .append(char(3))
      .append(char(0))
      .append(char(1));
  // chop(1) removes the trailing x, leaving 15 bytes, which is the sum of the declared lengths 1 +
  // 1 + 10 + 3.
  frame.append("12realtime:taclx").chop(1);
  frame.append(R"({"a":1})");
  // The decoded message keeps the topic and nests the event name and the JSON body inside its
  // payload, under "event" and "payload".
  const auto binary = PhoenixMessage::decodeBinary(frame);
  ASSERT_TRUE(binary.has_value());
  EXPECT_EQ(binary->topic, QStringLiteral("realtime:t"));
  EXPECT_EQ(binary->payload.value("event").toString(), QStringLiteral("acl"));
  EXPECT_EQ(binary->payload.value("payload").toObject().value("a").toInt(), 1);
  // The first nine bytes hold the seven header bytes plus "12", so the frame is cut short inside
  // the topic and must be refused.
  EXPECT_FALSE(PhoenixMessage::decodeBinary(frame.left(9)).has_value());
}

}  // namespace
}  // namespace velatto::backend
