#include "host/host_commands.h"

#include "velatto_build_config.h"

#include <QJsonObject>

namespace velatto::host {

void registerHostCommands(platform::CommandRegistry &registry) {
  registry.addSync(QStringLiteral("app.info"), [](const QJsonObject &) -> platform::CommandResult {
    return QJsonObject{{QStringLiteral("product"), QString::fromUtf8(build::kProductName)},
                       {QStringLiteral("version"), QString::fromUtf8(build::kVersion)},
                       {QStringLiteral("identifier"), QString::fromUtf8(build::kIdentifier)}};
  });
}

}  // namespace velatto::host
