/*
 * Tests json_patch and SnapshotChannel. json_patch::diff gives a compact patch turning one JSON
 * value into another, or none when they are equal, and apply rebuilds the second value from the
 * first. SnapshotChannel publishes topic snapshots through a CommandRegistry as events that carry
 * either the full value or a patch against the last sequence number sent. It also answers the
 * "snapshot.get" command with the provider's current value, and later patches are based on that
 * answer's sequence.
 */
#include "app/platform/json_patch.h"
#include "app/platform/snapshot_channel.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velatto::platform;

namespace {

// Wraps the text in an array so that any value, a scalar included, parses as its single element;
// QJsonDocument holds only an object or an array at top level.
QJsonValue json(const char *text) {
  const auto document = QJsonDocument::fromJson(QByteArray("[") + text + "]");
  return document.array().at(0);
}

// The same wrapping in reverse, so values of any type compare as compact text.
QByteArray compact(const QJsonValue &value) {
  return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

}  // namespace

TEST(JsonPatch, ChangesTravelAsTheirPlaceAndApplyBack) {
  struct Case {
    const char *name;
    const char *before;
    const char *after;
    const char *patch;  // null: the same documents
  };
  // The patch format, as these cases show: "o" holds changed object members, each either "r"
  // (replace with a value) or a nested patch; "d" lists removed members; "a" maps array indexes to
  // element patches; "s" is a splice of [start, count removed, inserted elements]. For example,
  // [1,2,3,9] to [1,5,6,7,9] keeps the shared 1 in front and 9 at the end, so it splices at 1,
  // removes 2 and inserts [5,6,7].
  const Case cases[] = {
      {"equal", R"({"a": [1, {"b": 2}]})", R"({"a": [1, {"b": 2}]})", nullptr},
      {"a member changes, one is added, one goes", R"({"a": 1, "b": 2, "c": {"x": 1}})",
       R"({"a": 1, "b": 3, "d": true, "c": {"x": 1}})",
       R"({"o": {"b": {"r": 3}, "d": {"r": true}}})"},
      {"a member is removed", R"({"a": 1, "b": 2})", R"({"a": 1})", R"({"o": {}, "d": ["b"]})"},
      {"one line of many", R"({"itens": [{"itemId": "x", "q": 1}, {"itemId": "y", "q": 1}]})",
       R"({"itens": [{"itemId": "x", "q": 2}, {"itemId": "y", "q": 1}]})",
       R"({"o": {"itens": {"a": {"0": {"o": {"q": {"r": 2}}}}}}})"},
      {"a participant inserted in the middle",
       R"([{"itemId": "x", "index": 0}, {"itemId": "y", "index": 0, "n": "Ana"}])",
       R"([{"itemId": "x", "index": 0}, {"itemId": "x", "index": 1}, {"itemId": "y", "index": 0, "n": "Ana"}])",
       R"({"s": [1, 0, [{"itemId": "x", "index": 1}]]})"},
      {"a line removed", R"([{"id": "a"}, {"id": "b"}, {"id": "c"}])",
       R"([{"id": "a"}, {"id": "c"}])", R"({"s": [1, 1, []]})"},
      {"the middle changed and grew", "[1, 2, 3, 9]", "[1, 5, 6, 7, 9]",
       R"({"s": [1, 2, [5, 6, 7]]})"},
      {"appended at the end", "[1, 2]", "[1, 2, 3]", R"({"s": [2, 0, [3]]})"},
      {"emptied", "[1, 2]", "[]", R"({"s": [0, 2, []]})"},
      {"the same elements repeated", "[1, 1, 1]", "[1, 1]", R"({"s": [2, 1, []]})"},
      {"a type change", R"({"a": null})", R"({"a": 0})", R"({"o": {"a": {"r": 0}}})"},
      {"an array becomes an object", R"({"a": []})", R"({"a": {}})", R"({"o": {"a": {"r": {}}}})"},
  };
  for (const auto &c : cases) {
    const auto before = json(c.before);
    const auto after = json(c.after);
    const auto patch = json_patch::diff(before, after);
    if (!c.patch) {
      EXPECT_FALSE(patch) << c.name;
      continue;
    }
    ASSERT_TRUE(patch) << c.name;
    EXPECT_EQ(compact(*patch), compact(json(c.patch))) << c.name;
    // Applying each patch to the first document must rebuild the second one exactly.
    EXPECT_EQ(compact(json_patch::apply(before, *patch)), compact(after)) << c.name;
  }
}

TEST(SnapshotChannel, SendsPatchesAgainstWhatThePageHolds) {
  CommandRegistry registry;
  SnapshotChannel channel(registry);
  QList<QJsonObject> events;
  QObject::connect(
      &registry, &CommandRegistry::event,
      [&](const QString &, const QJsonValue &payload) { events.append(payload.toObject()); });
  QJsonObject current{{"itens", QJsonArray{}}};
  // snapshot.get reads this provider, so it has to see current as it changes.
  channel.provide("sale", [&] { return current; });

  // The first publish of a topic sends the full value with sequence "1".
  channel.publish("sale", current);
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events[0].value("full").toObject(), current);
  EXPECT_EQ(events[0].value("seq").toString(), QStringLiteral("1"));

  channel.publish("sale", current);  // nothing changed: nothing sent
  EXPECT_EQ(events.size(), 1);

  current.insert("total", 10);
  // Later publishes send only the patch, and "base" names the sequence the patch applies to.
  channel.publish("sale", current);
  ASSERT_EQ(events.size(), 2);
  EXPECT_EQ(events[1].value("base").toString(), QStringLiteral("1"));
  EXPECT_EQ(events[1].value("seq").toString(), QStringLiteral("2"));
  EXPECT_EQ(json_patch::apply(events[0].value("full"), events[1].value("patch")).toObject(),
            current);

  // A page that lost the thread asks for the whole snapshot; later patches build on it.
  current.insert("total", 12);
  // waitFor runs the command to completion. The answer carries current with total 12, a value that
  // was never published.
  const auto whole = QCoro::waitFor(registry.invoke("snapshot.get", {{"topico", "sale"}}));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->toObject().value("full").toObject(), current);
  const QString seq = whole->toObject().value("seq").toString();
  current.insert("total", 13);
  channel.publish("sale", current);
  // The next patch builds on the sequence that snapshot.get handed out, not on the last event.
  EXPECT_EQ(events.last().value("base").toString(), seq);
  // A topic without a provider gets no answer value.
  EXPECT_FALSE(QCoro::waitFor(registry.invoke("snapshot.get", {{"topico", "outro"}})));
}
