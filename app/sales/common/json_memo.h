#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <iterator>

// Remembers the JSON built for the elements of a long list (cart lines, participants), so a new
// snapshot rebuilds only the elements that changed. Qt's JSON objects are slow to build but cheap
// to share, and most changes touch one line of a long cart.
namespace velatto::sales {

template <typename Value, typename Key = QString, typename Json = QJsonObject>
class JsonMemo {
 public:
  // The JSON of `value`, built with `build` unless the same value was built under `key` before.
  template <typename Build>
  Json get(const Key &key, const Value &value, Build build) {
    auto found = entries_.find(key);
    if (found != entries_.end() && found->value == value) {
      found->generation = generation_;
      return found->json;
    }
    Json json = build(value);
    entries_.insert(key, Entry{value, json, generation_});
    return json;
  }

  // Forgets what was not asked for since the previous call.
  void sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
      it = it->generation == generation_ ? std::next(it) : entries_.erase(it);
    }
    ++generation_;
  }

 private:
  struct Entry {
    Value value;
    Json json;
    quint64 generation = 0;
  };
  QHash<Key, Entry> entries_;
  quint64 generation_ = 0;
};

}  // namespace velatto::sales
