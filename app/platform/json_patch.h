#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Differences between two JSON documents, so a large snapshot that changed in one place travels
// as that place. A patch is a tree of nodes:
//   {"r": value}                                  replace with value
//   {"o": {key: node, ...}, "d": [key, ...]}      object: patch these members, delete those
//   {"a": {"<index>": node, ...}}                 array of the same length: patch these elements
//   {"s": [start, count, [value, ...]]}           array splice: from `start`, `count` elements are
//                                                 replaced by these values
// Arrays keep their common beginning and end; what lies between is patched element by element
// when it kept its length, else spliced (one cart line gained or lost participants, a line went).
// Comparing parts that two snapshots share is immediate, so a diff costs what changed. Unchanged
// parts are never sent, and a receiver keeps them as they are (the page compares them by identity).
namespace velatto::platform::json_patch {

// The patch that turns `before` into `after`; none when they are equal.
[[nodiscard]] std::optional<QJsonValue> diff(const QJsonValue &before, const QJsonValue &after);

// Applies a patch made by diff() (used by tests; the page has its own).
[[nodiscard]] QJsonValue apply(const QJsonValue &before, const QJsonValue &patch);

}  // namespace velatto::platform::json_patch
