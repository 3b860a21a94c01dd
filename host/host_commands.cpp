#include "host/host_commands.h"

#include "host/navigation_policy.h"
#include "host/system_opener.h"
#include "velatto_build_config.h"

#include <QJsonObject>

namespace velatto::host {

void registerHostCommands(platform::CommandRegistry &registry) {
  registry.addSync(QStringLiteral("app.info"), [](const QJsonObject &) -> platform::CommandResult {
    return QJsonObject{{QStringLiteral("product"), QString::fromUtf8(build::kProductName)},
                       {QStringLiteral("version"), QString::fromUtf8(build::kVersion)},
                       {QStringLiteral("identifier"), QString::fromUtf8(build::kIdentifier)}};
  });

  // The page's way out to the system browser, mail program or dialler.
  registry.addSync(
      QStringLiteral("plugin:opener|open_url"),
      [](const QJsonObject &args) -> platform::CommandResult {
        const QJsonValue value = args.value(QStringLiteral("url"));
        if (!value.isString()) {
          return std::unexpected(platform::invalidArgument(QStringLiteral("url ausente")));
        }
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (!openerMayOpen(url)) {
          return std::unexpected(platform::CommandError{
              QStringLiteral("nao_permitido"),
              QStringLiteral("Endereço não permitido: ") + value.toString()});
        }
        SystemOpener::openUrl(url);
        return QJsonValue();
      });
}

}  // namespace velatto::host
