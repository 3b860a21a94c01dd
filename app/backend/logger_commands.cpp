/*
 * Registers the two page-facing logger commands: each checks its arguments, builds an
 * ErrorInstance from the page's error object and hands it to the Logger, answering true or an
 * invalid-argument error. The logger is captured by reference, so it has to outlive the registry's
 * commands.
 */
#include "app/backend/logger_commands.h"

// What the page reports of its own failures.
//
// clang-format off
// | command           | arguments                                                   | answer
// |-------------------|-------------------------------------------------------------|-------
// | log.renderFailure | {area, error: {name, message, stack}, componentStack?}      | true
// | log.pageError     | {tipo: onerror | onunhandledrejection, error: {name, message, stack}} | true
// clang-format on
namespace velatto::backend {

namespace {

ErrorInstance errorInstance(const QJsonObject &object) {
  ErrorInstance instance;
  // A missing or non-string name falls back to "Error"; a missing or non-string message or stack
  // becomes empty text.
  instance.name = object.value(QLatin1String("name")).toString(QStringLiteral("Error"));
  instance.message = object.value(QLatin1String("message")).toString();
  instance.stack = object.value(QLatin1String("stack")).toString();
  return instance;
}

}  // namespace

void registerLoggerCommands(platform::CommandRegistry &registry, Logger &logger) {
  registry.addSync(
      QStringLiteral("log.pageError"),
      [&logger](const QJsonObject &args) -> platform::CommandResult {
        const QString kind = args.value(QLatin1String("tipo")).toString();
        const auto error = args.value(QLatin1String("error"));
        // tipo must be exactly one of the two handler names, case included, and error must be an
        // object; otherwise nothing is reported.
        if ((kind != u"onerror" && kind != u"onunhandledrejection") || !error.isObject())
          return std::unexpected(
              platform::invalidArgument(QStringLiteral("Informe o tipo e o erro.")));
        logger.reportPageError(kind, errorInstance(error.toObject()));
        return QJsonValue(true);
      });

  registry.addSync(QStringLiteral("log.renderFailure"),
                   [&logger](const QJsonObject &args) -> platform::CommandResult {
                     const auto area = args.value(QLatin1String("area"));
                     const auto error = args.value(QLatin1String("error"));
                     // The area has to be a non-empty string; componentStack is optional and a
                     // missing one means empty text.
                     if (!area.isString() || area.toString().isEmpty() || !error.isObject())
                       return std::unexpected(
                           platform::invalidArgument(QStringLiteral("Informe a área e o erro.")));
                     logger.reportRenderFailure(
                         area.toString(), errorInstance(error.toObject()),
                         args.value(QLatin1String("componentStack")).toString());
                     return QJsonValue(true);
                   });
}

}  // namespace velatto::backend
