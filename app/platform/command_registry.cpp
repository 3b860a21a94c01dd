/*
 * Keeps named asynchronous command handlers and runs them by name, turning unknown names and
 * thrown exceptions into CommandError values instead of failures.
 */
#include "app/platform/command_registry.h"

#include <exception>

namespace velatto::platform {

bool CommandRegistry::add(const QString &name, CommandHandler handler) {
  // Empty names, taken names and empty handlers are all refused with false, and the table is left
  // unchanged.
  if (name.isEmpty() || handlers_.contains(name) || !handler) return false;
  handlers_.emplace(name, std::move(handler));
  return true;
}

bool CommandRegistry::addSync(const QString &name,
                              std::function<CommandResult(const QJsonObject &)> handler) {
  if (!handler) return false;
  // Wraps the synchronous handler in a coroutine that answers at once, so invoke treats both kinds
  // of handler alike.
  return add(name, [handler = std::move(handler)](QJsonObject args) -> QCoro::Task<CommandResult> {
    co_return handler(args);
  });
}

QCoro::Task<CommandResult> CommandRegistry::invoke(QString name, QJsonObject args) {
  const auto it = handlers_.constFind(name);
  if (it == handlers_.constEnd()) {
    co_return std::unexpected(CommandError{QStringLiteral("comando_desconhecido"),
                                           QStringLiteral("Comando não permitido: ") + name});
  }
  // Copy the handler: a command may register or replace others while it runs.
  const CommandHandler handler = *it;
  // Only std::exception is caught; its what() text, read as UTF-8, becomes the message.
  try {
    co_return co_await handler(std::move(args));
  } catch (const std::exception &error) {
    co_return std::unexpected(
        CommandError{QStringLiteral("erro_interno"), QString::fromUtf8(error.what())});
  }
}

CommandError invalidArgument(const QString &message) {
  return CommandError{QStringLiteral("argumento_invalido"), message};
}

}  // namespace velatto::platform
