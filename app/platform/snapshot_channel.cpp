/*
 * Keeps, per topic, the last snapshot sent and its sequence number. publish sends the first
 * snapshot whole and later ones as a patch against the previous one. snapshot.get rebuilds the
 * topic through its provider so the page can resync.
 */
#include "app/platform/snapshot_channel.h"

#include "app/platform/json_patch.h"

namespace velatto::platform {

SnapshotChannel::SnapshotChannel(CommandRegistry &registry) : registry_(registry) {
  registry_.addSync(QStringLiteral("snapshot.get"), [this](const QJsonObject &args) {
    const auto topic = topics_.find(args.value(QLatin1String("topico")).toString());
    // A topic that was published but never given a provider is also answered as unknown.
    if (topic == topics_.end() || !topic->current) {
      return CommandResult(std::unexpected(invalidArgument(QStringLiteral("tópico desconhecido"))));
    }
    const QJsonObject current = topic->current();
    // seq advances only on the first read or when the rebuilt snapshot differs, so repeated gets
    // of an unchanged topic return the same seq.
    if (current != topic->last || topic->seq == 0) {
      topic->last = current;
      ++topic->seq;
    }
    return CommandResult(QJsonObject{{"seq", QString::number(topic->seq)}, {"full", topic->last}});
  });
}

void SnapshotChannel::provide(const QString &topic, std::function<QJsonObject()> current) {
  topics_[topic].current = std::move(current);
}

void SnapshotChannel::publish(const QString &topic, const QJsonObject &snapshot) {
  Topic &state = topics_[topic];
  QJsonObject event;
  if (state.seq == 0) {
    event.insert("full", snapshot);
  } else {
    const auto patch = json_patch::diff(state.last, snapshot);
    // No patch means nothing changed: nothing is sent and seq stays.
    if (!patch) return;
    event.insert("base", QString::number(state.seq));
    event.insert("patch", *patch);
  }
  state.last = snapshot;
  event.insert("seq", QString::number(++state.seq));
  registry_.publish(topic, event);
}

}  // namespace velatto::platform
