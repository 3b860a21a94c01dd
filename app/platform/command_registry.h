#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>

namespace velatto::platform {

// What a refused or failed command answers the page: {ok: false, error: {code, message}}.
struct CommandError {
  QString code;
  QString message;
};

using CommandResult = std::expected<QJsonValue, CommandError>;
using CommandHandler = std::function<QCoro::Task<CommandResult>(QJsonObject args)>;

// The allow-list of commands the page may call, and the channel for events the core sends it.
// Core services register their commands here; the bridge only dispatches.
class CommandRegistry : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Registers a command; a name registered twice is a programming error and replaces nothing.
  bool add(const QString &name, CommandHandler handler);
  // Convenience for commands that answer at once.
  bool addSync(const QString &name, std::function<CommandResult(const QJsonObject &)> handler);

  [[nodiscard]] bool contains(const QString &name) const { return handlers_.contains(name); }
  [[nodiscard]] QStringList names() const { return handlers_.keys(); }

  // Runs a command. Unknown names are refused with code "comando_desconhecido"; a handler that
  // throws is answered with code "erro_interno" instead of taking the process down.
  QCoro::Task<CommandResult> invoke(QString name, QJsonObject args);

  // Sends an event to the page (state snapshots, toasts, confirmation requests, window events).
  void publish(const QString &topic, const QJsonValue &payload) { emit event(topic, payload); }

 signals:
  void event(const QString &topic, const QJsonValue &payload);

 private:
  QHash<QString, CommandHandler> handlers_;
};

// Helpers for handlers that validate their arguments.
CommandError invalidArgument(const QString &message);

}  // namespace velatto::platform
