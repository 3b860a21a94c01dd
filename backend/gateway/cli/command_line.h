#pragma once

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace velatto::backend {

// velatto-backend serve --port P --data-dir D [--seed demo] [--latency-ms N] [--updates-dir U]
// velatto-backend reset --data-dir D [--seed demo]
// velatto-backend psql --data-dir D [psql arguments...]
// velatto-backend env --data-dir D --url http://127.0.0.1:P   (settings as KEY=value lines)
// velatto-backend publish --updates-dir U --package P.deb --version V --secret-key K
//                         [--minima M] [--notes TEXT] [--base-url URL] [--target linux-x86_64]
// velatto-backend gateway --data-dir D --listen-fd N [--latency-ms N] [--updates-dir U]
//                         (started by serve)
struct CommandLine {
  enum class Command { Serve, Reset, Psql, Env, Publish, Gateway };

  Command command = Command::Serve;
  QString dataDir;
  int port = -1;
  bool seedDemo = false;
  int latencyMs = 0;
  int listenFd = -1;
  QString url;
  QStringList passThrough;
  // The update site (serve) and what publish puts on it.
  QString updatesDir;
  QString package;
  QString version;
  QString minima;
  QString notes;
  QString secretKey;
  QString baseUrl;
  QString target = QStringLiteral("linux-x86_64");

  static std::expected<CommandLine, QString> parse(const QStringList &arguments);
  static QString usage();
};

}  // namespace velatto::backend
