#pragma once

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace velatto::backend {

// velatto-backend serve --port P --data-dir D [--seed demo] [--latency-ms N]
// velatto-backend reset --data-dir D [--seed demo]
// velatto-backend psql --data-dir D [psql arguments...]
// velatto-backend env --data-dir D --url http://127.0.0.1:P   (settings as KEY=value lines)
// velatto-backend gateway --data-dir D --listen-fd N [--latency-ms N]   (started by serve)
struct CommandLine {
  enum class Command { Serve, Reset, Psql, Env, Gateway };

  Command command = Command::Serve;
  QString dataDir;
  int port = -1;
  bool seedDemo = false;
  int latencyMs = 0;
  int listenFd = -1;
  QString url;
  QStringList passThrough;

  static std::expected<CommandLine, QString> parse(const QStringList &arguments);
  static QString usage();
};

}  // namespace velatto::backend
