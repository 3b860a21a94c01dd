/*
 * Exercises the error-reporting client: parsing a DSN into the envelope URL and auth header,
 * laying out an envelope as three newline-terminated JSON lines, and the ErrorReporter, which
 * merges user, tags, breadcrumbs, scope and the current page into one event and posts it through
 * the harness transport. The reporter hands back a 32-character event id without waiting for the
 * reply, drops an identical event sent right after, and keeps breadcrumbs within the cap and
 * filter given in its options.
 */
#include "app/backend/sentry_envelope.h"
#include "backend_harness.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::testing;

// Any path before the project id, such as "/relay", stays in front of "api/<id>/envelope/", and
// the key is taken from the user part of the URL. A DSN is refused when it is empty, not a URL,
// has no key, uses a scheme other than http or https, or has no project id.
TEST(SentryDsn, ParsesIntoTheEnvelopeAddress) {
  struct Case {
    const char *dsn;
    const char *envelopeUrl;  // empty: not a DSN
  };
  const Case cases[] = {
      {"https://abc@o1.ingest.sentry.io/123",
       "https://o1.ingest.sentry.io/api/123/envelope/"
       "?sentry_key=abc&sentry_version=7&sentry_client=c/1"},
      {"http://k@127.0.0.1:9000/relay/7",
       "http://127.0.0.1:9000/relay/api/7/envelope/?sentry_key=k&sentry_version=7&sentry_client=c/"
       "1"},
      {"", ""},
      {"not a url", ""},
      {"https://host.test/1", ""},
      {"ftp://k@host.test/1", ""},
      {"https://k@host.test/", ""},
  };
  for (const auto &c : cases) {
    const auto dsn = SentryDsn::parse(QString::fromUtf8(c.dsn));
    // An empty expected URL marks a DSN that parse must refuse.
    if (QByteArray(c.envelopeUrl).isEmpty()) {
      EXPECT_FALSE(dsn.has_value()) << c.dsn;
      continue;
    }
    ASSERT_TRUE(dsn.has_value()) << c.dsn;
    EXPECT_EQ(dsn->envelopeUrl("c/1").toString(), QString::fromUtf8(c.envelopeUrl));
  }
  // The header lists version, client and key in that order, separated by a comma and a space.
  EXPECT_EQ(SentryDsn::parse("https://abc@h/1")->authHeader("c/1"),
            "Sentry sentry_version=7, sentry_client=c/1, sentry_key=abc");
}

// The payload holds a non-ASCII character, so its length in bytes differs from its length in
// characters.
TEST(SentryEnvelope, HeaderItemHeaderAndPayloadOnePerLine) {
  const auto dsn = SentryDsn::parse("https://abc@h.test/1");
  const QJsonObject event{{"event_id", "0123456789abcdef0123456789abcdef"}, {"message", "olá"}};
  const auto envelope = buildEventEnvelope(event, *dsn, "2025-12-06T00:00:00.000Z",
                                           QJsonObject{{"name", "velatto.desktop"}});
  const auto lines = envelope.split('\n');
  ASSERT_EQ(lines.size(), 4);  // three lines and the final newline
  EXPECT_TRUE(lines[3].isEmpty());
  const auto header = QJsonDocument::fromJson(lines[0]).object();
  EXPECT_EQ(header["event_id"], event["event_id"]);
  EXPECT_EQ(header["dsn"].toString(), "https://abc@h.test/1");
  EXPECT_EQ(header["sent_at"].toString(), "2025-12-06T00:00:00.000Z");
  const auto item = QJsonDocument::fromJson(lines[1]).object();
  EXPECT_EQ(item["type"].toString(), "event");
  // The lines are byte arrays, so the item length is checked against the payload's UTF-8 byte
  // count.
  EXPECT_EQ(item["length"].toInt(), lines[2].size());
  EXPECT_EQ(QJsonDocument::fromJson(lines[2]).object(), event);
}

// With a deferred transport, requests are recorded but get no answer, which shows that capture
// does not wait for the post.
TEST(ErrorReporter, EventCarriesTheFixedFieldsAndIsPostedInTheBackground) {
  BackendHarness h;
  h.page.setPath("/painel/vendas");
  h.transport.deferred = true;
  auto &reporter = h.access->errorReporter();
  reporter.setUser({{"id", "user-1"}});
  reporter.setTag("tenant_plano", "pro");
  reporter.addBreadcrumb({.category = "vendas.create", .message = "Venda concluída"});
  ReportScope scope;
  scope.tags = {{"module", "vendas"}};
  scope.contexts = {{"operational_error", QJsonObject{{"description", "d"}}}};
  scope.fingerprint = {"vendas", "error", "X"};
  const auto id = reporter.captureMessage("[vendas] d", ReportLevel::Warning, scope);
  EXPECT_EQ(id.size(), 32);

  // The capture returned before any answer; the envelope is already on its way.
  ASSERT_EQ(h.transport.requests().size(), 1u);
  const auto &request = h.transport.requests()[0];
  // The query holds the key and client values, so only the path is compared here; the key is
  // checked through the auth header.
  EXPECT_EQ(request.url.toString(QUrl::RemoveQuery), "http://sentry.test/api/42/envelope/");
  EXPECT_EQ(request.header("Content-Type"), "application/x-sentry-envelope");
  EXPECT_TRUE(request.header("X-Sentry-Auth")->contains("sentry_key=pubkey"));
  // The third line of the envelope body is the event payload.
  const auto event = QJsonDocument::fromJson(request.body.split('\n')[2]).object();
  EXPECT_EQ(event["event_id"].toString(), id);
  EXPECT_EQ(event["environment"].toString(), "desktop");
  EXPECT_EQ(event["release"].toString(), "velatto-desktop@0.1.0");
  EXPECT_EQ(event["level"].toString(), "warning");
  EXPECT_EQ(event["message"].toObject()["formatted"].toString(), "[vendas] d");
  // Tags set on the reporter are merged with the tags of this scope.
  EXPECT_EQ(event["tags"].toObject(), (QJsonObject{{"module", "vendas"}, {"tenant_plano", "pro"}}));
  EXPECT_EQ(event["contexts"].toObject()["operational_error"].toObject()["description"].toString(),
            "d");
  EXPECT_EQ(event["fingerprint"].toArray(), (QJsonArray{"vendas", "error", "X"}));
  EXPECT_EQ(event["user"].toObject()["id"].toString(), "user-1");
  // The request URL is built from the app scheme plus the page path set on the harness.
  EXPECT_EQ(event["request"].toObject()["url"].toString(), "velatto://app/painel/vendas");
  EXPECT_EQ(event["breadcrumbs"].toObject()["values"].toArray()[0].toObject()["message"].toString(),
            "Venda concluída");

  // The same event again right after is dropped, as the browser client does.
  EXPECT_TRUE(reporter.captureMessage("[vendas] d", ReportLevel::Warning, scope).isEmpty());
  // The dropped capture returns an empty id and adds no request.
  EXPECT_EQ(h.transport.requests().size(), 1u);
}

// 150 breadcrumbs are added. A cap of 100 keeps the last 100, a cap of 0 keeps none, and the
// filter drops odd numbers, which leaves the 75 even ones from 0 to 148, all within the cap.
TEST(ErrorReporter, BreadcrumbsAreCappedFilteredAndOptional) {
  struct Case {
    const char *name;
    int max;
    bool dropOdd;
    size_t kept;
  };
  for (const auto &c : {Case{"default cap", 100, false, 100}, Case{"disabled", 0, false, 0},
                        Case{"filtered", 100, true, 75}}) {
    BackendHarness h;
    ErrorReporter::Options options;
    options.maxBreadcrumbs = c.max;
    if (c.dropOdd)
      options.beforeBreadcrumb = [](Breadcrumb crumb) -> std::optional<Breadcrumb> {
        if (crumb.message.toInt() % 2) return std::nullopt;
        return crumb;
      };
    // A reporter is built here, instead of using the harness one, so that these options apply.
    ErrorReporter reporter(h.access->config(), h.page, h.clock, h.transport, h.access->redactor(),
                           options);
    for (int i = 0; i < 150; ++i) reporter.addBreadcrumb({.message = QString::number(i)});
    EXPECT_EQ(reporter.breadcrumbs().size(), c.kept) << c.name;
    if (c.kept > 0) {
      EXPECT_EQ(reporter.breadcrumbs().back().message, c.dropOdd ? "148" : "149") << c.name;
      // The timestamp is the clock's milliseconds turned into seconds as a double.
      EXPECT_EQ(reporter.breadcrumbs().back().timestamp,
                static_cast<double>(h.clock.nowMs()) / 1000.0);
    }
  }
}
