/*
 * Registers the synchronous commands the host answers itself: build information, opening an
 * address outside the app, and writing text to the clipboard. Each handler checks its JSON
 * arguments and answers either a value or a CommandError.
 */
#include "host/host_commands.h"

#include "host/navigation_policy.h"
#include "host/system_opener.h"
#include "velatto_build_config.h"

#include <QJsonObject>

namespace velatto::host {

void registerHostCommands(platform::CommandRegistry &registry, platform::Clipboard &clipboard) {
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
        // StrictMode makes a malformed address invalid, and openerMayOpen refuses invalid
        // addresses, so such a string ends up as nao_permitido.
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (!openerMayOpen(url)) {
          return std::unexpected(platform::CommandError{
              QStringLiteral("nao_permitido"),
              QStringLiteral("Endereço não permitido: ") + value.toString()});
        }
        SystemOpener::openUrl(url);
        // A null JSON value is the success answer, since openUrl returns nothing.
        return QJsonValue();
      });

  // Text the operator copies from the page (a new customer's temporary password).
  registry.addSync(
      QStringLiteral("clipboard.writeText"),
      [&clipboard](const QJsonObject &args) -> platform::CommandResult {
        const QJsonValue value = args.value(QStringLiteral("texto"));
        // More than 4096 UTF-16 code units is refused with the same error as a missing text.
        if (!value.isString() || value.toString().size() > 4096) {
          return std::unexpected(platform::invalidArgument(QStringLiteral("texto ausente")));
        }
        // copiado reports whether the clipboard held the text afterwards, so false means the copy
        // did not take.
        return QJsonObject{{QStringLiteral("copiado"), clipboard.setText(value.toString())}};
      });
}

}  // namespace velatto::host
