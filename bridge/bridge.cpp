/*
 * Relays page calls into the command registry and sends the outcome back. call screens the caller
 * and the shape of the arguments, then run awaits the registry and emits reply with the JSON that
 * replyFor builds. Events from the registry are emitted again, wrapped in a payload object.
 */
#include "bridge/bridge.h"

#include <QPointer>

namespace velatto::bridge {

Bridge::Bridge(platform::CommandRegistry &registry, QObject *parent)
    : QObject(parent), registry_(registry) {
  connect(&registry_, &platform::CommandRegistry::event, this,
          [this](const QString &topic, const QJsonValue &payload) {
            emit event(topic, QJsonObject{{QStringLiteral("payload"), payload}});
          });
}

void Bridge::call(int id, const QString &command, const QJsonValue &args) {
  // A refused caller gets no reply at all, so the page's pending id stays unanswered.
  if (callerCheck_ && !callerCheck_()) return;
  // Null or undefined arguments mean no arguments, and toObject turns them into an empty object;
  // arrays, strings, numbers and booleans get an invalid-argument error.
  if (!args.isObject() && !args.isNull() && !args.isUndefined()) {
    emit reply(id, replyFor(std::unexpected(platform::invalidArgument(
                       QStringLiteral("Os argumentos do comando devem ser um objeto.")))));
    return;
  }
  run(id, command, args.toObject());
}

QCoro::Task<> Bridge::run(int id, QString command, QJsonObject args) {
  // The coroutine can resume after the bridge is gone; the QPointer turns that case into no reply.
  QPointer<Bridge> self(this);
  const auto result = co_await registry_.invoke(std::move(command), std::move(args));
  if (self) emit self->reply(id, replyFor(result));
}

QJsonObject replyFor(const platform::CommandResult &result) {
  if (result) return {{QStringLiteral("ok"), true}, {QStringLiteral("data"), *result}};
  return {
      {QStringLiteral("ok"), false},
      {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), result.error().code},
                                            {QStringLiteral("message"), result.error().message}}}};
}

}  // namespace velatto::bridge
