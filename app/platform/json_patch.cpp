/*
 * Computes and applies structural JSON patches. diff recurses through objects and arrays and
 * replaces whole values where the types differ. apply walks the same node shapes to rebuild the
 * target, reading each node as a replacement, object, splice or element patch according to the key
 * it carries.
 */
#include "app/platform/json_patch.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velatto::platform::json_patch {

namespace {

QJsonObject replacement(const QJsonValue &value) {
  return QJsonObject{{"r", value}};
}

std::optional<QJsonValue> objectDiff(const QJsonObject &before, const QJsonObject &after) {
  QJsonObject members;
  QJsonArray deleted;
  for (auto it = after.begin(); it != after.end(); ++it) {
    const auto old = before.constFind(it.key());
    if (old == before.constEnd()) {
      // A key new in after carries its whole value; a shared key carries only its nested patch,
      // and is left out when unchanged.
      members.insert(it.key(), replacement(it.value()));
    } else if (auto node = diff(old.value(), it.value())) {
      members.insert(it.key(), *node);
    }
  }
  // Keys present only in before go to the "d" list, so the receiver drops them.
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (!after.contains(it.key())) deleted.append(it.key());
  }
  if (members.isEmpty() && deleted.isEmpty()) return std::nullopt;
  QJsonObject node{{"o", members}};
  if (!deleted.isEmpty()) node.insert("d", deleted);
  return node;
}

std::optional<QJsonValue> arrayDiff(const QJsonArray &before, const QJsonArray &after) {
  if (before == after) return std::nullopt;
  const qsizetype n = before.size();
  const qsizetype m = after.size();
  qsizetype start = 0;
  while (start < n && start < m && before.at(start) == after.at(start)) ++start;
  qsizetype end = 0;
  // The suffix scan stops where the prefix ended, so the two never overlap; before [a,b,c] against
  // after [a,c] gives start 1 and end 1.
  while (end < n - start && end < m - start && before.at(n - 1 - end) == after.at(m - 1 - end)) {
    ++end;
  }
  // When the length is the same, each differing element between prefix and suffix is patched in
  // place at its index, so [a,b,c] to [a,x,c] yields {"a": {"1": patch of b to x}}.
  if (n == m) {
    QJsonObject elements;
    for (qsizetype i = start; i < m - end; ++i) {
      if (auto node = diff(before.at(i), after.at(i))) elements.insert(QString::number(i), *node);
    }
    return QJsonObject{{"a", elements}};
  }
  QJsonArray inserted;
  for (qsizetype i = start; i < m - end; ++i) inserted.append(after.at(i));
  // Otherwise the change is one splice: for [a,b,c] to [a,c] it is [1, 1, []], which removes b.
  return QJsonObject{{"s", QJsonArray{start, n - end - start, inserted}}};
}

QJsonValue applyObject(const QJsonObject &before, const QJsonObject &node) {
  QJsonObject out = before;
  const auto members = node.value("o").toObject();
  for (auto it = members.begin(); it != members.end(); ++it) {
    out.insert(it.key(), apply(out.value(it.key()), it.value()));
  }
  for (const auto &key : node.value("d").toArray()) out.remove(key.toString());
  return out;
}

QJsonValue applySplice(const QJsonArray &before, const QJsonArray &splice) {
  const qsizetype start = splice.at(0).toInteger();
  const qsizetype count = splice.at(1).toInteger();
  QJsonArray out;
  // A start past the array's end keeps every element and then appends the inserted values.
  for (qsizetype i = 0; i < start && i < before.size(); ++i) out.append(before.at(i));
  for (const auto &value : splice.at(2).toArray()) out.append(value);
  for (qsizetype i = start + count; i < before.size(); ++i) out.append(before.at(i));
  return out;
}

}  // namespace

std::optional<QJsonValue> diff(const QJsonValue &before, const QJsonValue &after) {
  // Parts the two snapshots share compare at once.
  if (before == after && before.type() == after.type()) return std::nullopt;
  if (before.isObject() && after.isObject()) return objectDiff(before.toObject(), after.toObject());
  if (before.isArray() && after.isArray()) return arrayDiff(before.toArray(), after.toArray());
  return replacement(after);
}

QJsonValue apply(const QJsonValue &before, const QJsonValue &patch) {
  const auto node = patch.toObject();
  if (node.contains("r")) return node.value("r");
  if (node.contains("o")) return applyObject(before.toObject(), node);
  if (node.contains("s")) return applySplice(before.toArray(), node.value("s").toArray());
  QJsonArray out = before.toArray();
  const auto elements = node.value("a").toObject();
  for (auto it = elements.begin(); it != elements.end(); ++it) {
    const int index = it.key().toInt();
    // Indices outside the array are ignored rather than growing it.
    if (index >= 0 && index < out.size()) out[index] = apply(out.at(index), it.value());
  }
  return out;
}

}  // namespace velatto::platform::json_patch
