#pragma once

#include "app/platform/command_registry.h"

#include <QHash>
#include <QJsonObject>

#include <functional>

namespace velatto::platform {

// Sends the page a topic's snapshots as patches against the one it has (json_patch.h), so an edit
// of a large cart travels as the lines it touched. Every event is {seq, base, patch}; the page
// applies it when it holds `base` and otherwise asks `snapshot.get` {topico}, which answers
// {seq, full}. A snapshot equal to the last one sent is not sent again.
class SnapshotChannel {
 public:
  explicit SnapshotChannel(CommandRegistry &registry);

  // How to build the topic's current snapshot when the page asks for it whole.
  void provide(const QString &topic, std::function<QJsonObject()> current);
  void publish(const QString &topic, const QJsonObject &snapshot);

 private:
  struct Topic {
    quint64 seq = 0;
    QJsonObject last;
    std::function<QJsonObject()> current;
  };

  CommandRegistry &registry_;
  QHash<QString, Topic> topics_;
};

}  // namespace velatto::platform
