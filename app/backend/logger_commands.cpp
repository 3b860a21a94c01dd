#include "app/backend/logger_commands.h"

namespace velatto::backend {

void registerLoggerCommands(platform::CommandRegistry &registry, Logger &logger) {
  registry.addSync(
      QStringLiteral("log.renderFailure"),
      [&logger](const QJsonObject &args) -> platform::CommandResult {
        const auto area = args.value(QLatin1String("area"));
        const auto error = args.value(QLatin1String("error"));
        if (!area.isString() || area.toString().isEmpty() || !error.isObject())
          return std::unexpected(
              platform::invalidArgument(QStringLiteral("Informe a área e o erro.")));
        const auto object = error.toObject();
        ErrorInstance instance;
        instance.name = object.value(QLatin1String("name")).toString(QStringLiteral("Error"));
        instance.message = object.value(QLatin1String("message")).toString();
        instance.stack = object.value(QLatin1String("stack")).toString();
        logger.reportRenderFailure(area.toString(), instance,
                                   args.value(QLatin1String("componentStack")).toString());
        return QJsonValue(true);
      });
}

}  // namespace velatto::backend
