/*
 * Binds shell command names to Updater and UpdateGate calls. Small helpers check and convert the
 * JSON arguments, and failure() wraps updater messages into command errors. forwardTo turns
 * download progress into published events tagged with the caller's channel. The updater, gate and
 * registry are captured by reference, so they must outlive the registered handlers.
 */
#include "app/updates/updates_commands.h"

#include <QJsonArray>
#include <QPointer>

// The updater plugin (network, signature, installer) and the update gate the shell shows.
// Arguments are read whole before anything runs; a malformed call answers "argumento_invalido".
//
// clang-format off
// | command                              | arguments                                   | answer
// |--------------------------------------|---------------------------------------------|--------------------------------
// | plugin:updater|check                 | {timeout?: ms, headers?: [[name, value]]    | the offer {rid, currentVersion,
// |                                      |   or {name: value}}                         |   version, date, body, rawJson}
// |                                      |                                             |   or null when up to date
// | plugin:updater|download              | {onEvent: channel id, rid}                  | {rid} of the downloaded bytes
// | plugin:updater|install               | {updateRid, bytesRid}                       | null (the program relaunches)
// | plugin:updater|download_and_install  | {onEvent: channel id, rid}                  | null (the program relaunches)
// | plugin:resources|close               | {rid}                                       | null
// | update.state                         | {}                                          | the `update` snapshot
// | update.install                       | {}                                          | null (progress as `update`)
// | update.openDownloadPage              | {}                                          | null
// clang-format on
//
// Download events go out as the `updater-event` event: {onEvent, event: "Started" | "Progress" |
// "Finished", data}. Failures answer {code "atualizacao", message}.

namespace velatto::updates {

namespace {

using platform::CommandError;
using platform::CommandResult;
using platform::invalidArgument;

// Every error text from the updater reaches the shell under this one code. Argument faults use
// invalidArgument instead.
CommandError failure(const QString &message) {
  return CommandError{QStringLiteral("atualizacao"), message};
}

// Accepts only a JSON number that is a whole number and not negative. For example, 3 gives 3,
// while 2.5, -1, "3" or a missing key are all rejected with the key's name in the message.
std::expected<int, CommandError> ridArg(const QJsonObject &args, QLatin1String name) {
  const QJsonValue value = args.value(name);
  const double number = value.toDouble(-1);
  if (!value.isDouble() || number < 0 || number != static_cast<int>(number))
    return std::unexpected(
        invalidArgument(QStringLiteral("%1 deve ser um identificador").arg(name)));
  return static_cast<int>(number);
}

// The channel the page listens on: a text or a number.
std::expected<QJsonValue, CommandError> channelArg(const QJsonObject &args) {
  // Any other JSON type is rejected. The value is kept as it is and echoed back in every event for
  // this download.
  const QJsonValue value = args.value(QLatin1String("onEvent"));
  if (!value.isString() && !value.isDouble())
    return std::unexpected(invalidArgument(QStringLiteral("onEvent deve identificar um canal")));
  return value;
}

// A missing or null timeout leaves the CheckOptions default of 0 ms. A fractional value is
// truncated, so 1500.7 gives 1500 ms.
std::expected<CheckOptions, CommandError> checkArgs(const QJsonObject &args) {
  CheckOptions options;
  const QJsonValue timeout = args.value(QLatin1String("timeout"));
  if (!timeout.isUndefined() && !timeout.isNull()) {
    if (!timeout.isDouble() || timeout.toDouble() < 0)
      return std::unexpected(invalidArgument(QStringLiteral("timeout deve ser um número de ms")));
    options.timeout = std::chrono::milliseconds(static_cast<qint64>(timeout.toDouble()));
  }
  const QJsonValue headers = args.value(QLatin1String("headers"));
  // Built once, because every malformed header shape gives the same error.
  const auto headerFault = invalidArgument(QStringLiteral("headers deve ser uma lista de pares"));
  if (headers.isArray()) {
    for (const auto &pair : headers.toArray()) {
      // An element that is not an array reads as an empty array, so it fails the size check
      // instead of being skipped.
      const QJsonArray parts = pair.toArray();
      if (parts.size() != 2 || !parts[0].isString() || !parts[1].isString())
        return std::unexpected(headerFault);
      // For example, [["Authorization", "x"]] gives one header pair. Names and values are sent as
      // UTF-8.
      options.headers.append({parts[0].toString().toUtf8(), parts[1].toString().toUtf8()});
    }
  } else if (headers.isObject()) {
    const QJsonObject object = headers.toObject();
    // The object form gives one header per key, in the object's key order. A value that is not
    // text rejects the whole call.
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (!it.value().isString()) return std::unexpected(headerFault);
      options.headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
    }
  } else if (!headers.isUndefined() && !headers.isNull()) {
    return std::unexpected(headerFault);
  }
  return options;
}

DownloadEvents forwardTo(platform::CommandRegistry &registry, const QJsonValue &channel) {
  QPointer<platform::CommandRegistry> target(&registry);
  // Events that arrive after the registry is destroyed are dropped. The channel is captured by
  // value for the lifetime of the download.
  return [target, channel](const DownloadEvent &event) {
    if (!target) return;
    QJsonObject payload = event.toJson();
    payload.insert(QStringLiteral("onEvent"), channel);
    target->publish(QStringLiteral("updater-event"), payload);
  };
}

}  // namespace

void registerUpdaterCommands(platform::CommandRegistry &registry, Updater &updater) {
  registry.add(QStringLiteral("plugin:updater|check"),
               [&updater](QJsonObject args) -> QCoro::Task<CommandResult> {
                 const auto options = checkArgs(args);
                 if (!options) co_return std::unexpected(options.error());
                 const auto found = co_await updater.check(*options);
                 if (!found) co_return std::unexpected(failure(found.error()));
                 // An error from the updater becomes a failure. An empty offer answers JSON null,
                 // and an offer answers its toJson() form.
                 co_return *found ? QJsonValue((*found)->toJson()) : QJsonValue();
               });

  registry.add(QStringLiteral("plugin:updater|download"),
               [&updater, &registry](QJsonObject args) -> QCoro::Task<CommandResult> {
                 // Both arguments are parsed before either is checked, so a bad channel is
                 // reported ahead of a bad rid.
                 const auto channel = channelArg(args);
                 const auto rid = ridArg(args, QLatin1String("rid"));
                 if (!channel) co_return std::unexpected(channel.error());
                 if (!rid) co_return std::unexpected(rid.error());
                 DownloadEvents events = forwardTo(registry, *channel);
                 const auto bytes = co_await updater.download(*rid, std::move(events));
                 if (!bytes) co_return std::unexpected(failure(bytes.error()));
                 // The answer is the resource id of the downloaded bytes, for a later install
                 // call.
                 co_return QJsonObject{{QStringLiteral("rid"), *bytes}};
               });

  registry.add(QStringLiteral("plugin:updater|install"),
               [&updater](QJsonObject args) -> QCoro::Task<CommandResult> {
                 // A bad updateRid is reported before a bad bytesRid.
                 const auto update = ridArg(args, QLatin1String("updateRid"));
                 const auto bytes = ridArg(args, QLatin1String("bytesRid"));
                 if (!update) co_return std::unexpected(update.error());
                 if (!bytes) co_return std::unexpected(bytes.error());
                 const auto installed = co_await updater.install(*update, *bytes);
                 if (!installed) co_return std::unexpected(failure(installed.error()));
                 // Null on success. The relaunch, if configured, has already been requested inside
                 // the updater.
                 co_return QJsonValue();
               });

  registry.add(QStringLiteral("plugin:updater|download_and_install"),
               [&updater, &registry](QJsonObject args) -> QCoro::Task<CommandResult> {
                 const auto channel = channelArg(args);
                 const auto rid = ridArg(args, QLatin1String("rid"));
                 if (!channel) co_return std::unexpected(channel.error());
                 if (!rid) co_return std::unexpected(rid.error());
                 DownloadEvents events = forwardTo(registry, *channel);
                 const auto installed =
                     co_await updater.downloadAndInstall(*rid, std::move(events));
                 if (!installed) co_return std::unexpected(failure(installed.error()));
                 co_return QJsonValue();
               });

  registry.addSync(QStringLiteral("plugin:resources|close"),
                   [&updater](const QJsonObject &args) -> CommandResult {
                     const auto rid = ridArg(args, QLatin1String("rid"));
                     if (!rid) return std::unexpected(rid.error());
                     // The result of close is ignored, so an unknown id still answers null.
                     updater.close(*rid);
                     return QJsonValue();
                   });
}

void registerUpdateGateCommands(platform::CommandRegistry &registry, UpdateGate &gate,
                                QString downloadPage) {
  // The state and install commands run synchronously and return at once. The install command does
  // not wait for the installation and answers null.
  registry.addSync(QStringLiteral("update.state"),
                   [&gate](const QJsonObject &) -> CommandResult { return gate.snapshot(); });
  registry.addSync(QStringLiteral("update.install"), [&gate](const QJsonObject &) -> CommandResult {
    gate.installNow();
    return QJsonValue();
  });
  registry.add(
      QStringLiteral("update.openDownloadPage"),
      [&registry, downloadPage](QJsonObject) -> QCoro::Task<CommandResult> {
        // With no download page configured, the command fails without calling the opener.
        if (downloadPage.isEmpty())
          co_return std::unexpected(failure(QStringLiteral("página de download não configurada")));
        const QJsonObject openerArgs{{QStringLiteral("url"), downloadPage}};
        const QString opener = QStringLiteral("plugin:opener|open_url");
        // The url is opened through another registered command, and that command's answer or error
        // is passed through unchanged.
        co_return co_await registry.invoke(opener, openerArgs);
      });
}

}  // namespace velatto::updates
