/*
 * Registers the shell's page commands and turns their JSON arguments into calls on the route
 * rules, the login page, page state and local storage. Each handler reads its text arguments
 * through textArg before acting and answers with JSON or an invalid-argument error. A route change
 * updates page state first and only then tells tenant state and branding, and addresses that leave
 * the program go through the platform's opener command.
 */
#include "app/shell/shell_commands.h"

#include "app/shell/router_rules.h"

// The shell's commands.
//
// clang-format off
// | command             | arguments                          | answer
// |---------------------|------------------------------------|--------------------------------------
// | shell.route         | {path} (with its ?query)           | {screen: login|spinner|shell|nonStaff, replaceWith}
// | shell.openExternal  | {url}                              | the opener's answer (web panel, system browser)
// | shell.navigate      | {url, currentUrl?}                 | {inside: true, path} | {inside: false}
// | login.submit        | {email, password, redirect}        | {error?, destination}
// | login.visit         | {redirect}                         | {destination}
// | theme.set           | {tema: light | dark | system}      | null
// clang-format on
namespace velatto::shell {

namespace {

using platform::CommandError;
using platform::CommandResult;
using platform::invalidArgument;

// A text argument; absent or null reads as empty, any other type is refused.
std::expected<QString, CommandError> textArg(const QJsonObject &args, const char *name) {
  const auto value = args.value(QLatin1String(name));
  if (value.isUndefined() || value.isNull()) return QString();
  if (!value.isString()) {
    return std::unexpected(invalidArgument(QStringLiteral("%1 deve ser texto").arg(name)));
  }
  return value.toString();
}

QString screenName(Screen screen) {
  switch (screen) {
    case Screen::Login:
      return QStringLiteral("login");
    case Screen::Spinner:
      return QStringLiteral("spinner");
    case Screen::Shell:
      return QStringLiteral("shell");
    case Screen::NonStaff:
      return QStringLiteral("nonStaff");
  }
  // Fallback for a value outside the enum, shown as the spinner.
  return QStringLiteral("spinner");
}

// An address that leaves the program: rebuilt on the web panel when it is one of ours, then
// handed to the system's opener.
// `url` is read before the first suspension.
QCoro::Task<CommandResult> openOutside(platform::CommandRegistry &registry, ShellPorts ports,
                                       const QString &url) {
  const QUrl target =
      externalAddress(url, QUrl(ports.config.webPanelUrl), QUrl(ports.page.origin()));
  // The opener gets the fully encoded form of the rewritten address, and its answer is passed back
  // unchanged.
  const QJsonObject openerArgs{{"url", target.toString(QUrl::FullyEncoded)}};
  const QString opener = QStringLiteral("plugin:opener|open_url");
  co_return co_await registry.invoke(opener, openerArgs);
}

void addLoginCommands(platform::CommandRegistry &registry, ShellPorts ports) {
  registry.add(
      QStringLiteral("login.submit"), [ports](QJsonObject args) -> QCoro::Task<CommandResult> {
        // All three fields are read before checking, so any non-text field yields the one generic
        // form error rather than a per-field message.
        const auto email = textArg(args, "email");
        const auto password = textArg(args, "password");
        const auto redirect = textArg(args, "redirect");
        if (!email || !password || !redirect)
          co_return std::unexpected(invalidArgument(QStringLiteral("formulário inválido")));
        const auto answer = co_await ports.loginPage.submit(*email, *password, *redirect);
        QJsonObject reply;
        // error appears only on failure, while destination is always present and null when there
        // is nowhere to go.
        if (!answer.error.isEmpty()) reply.insert("error", answer.error);
        reply.insert("destination",
                     answer.destination ? QJsonValue(*answer.destination) : QJsonValue());
        co_return reply;
      });

  registry.addSync(QStringLiteral("login.visit"), [ports](const QJsonObject &args) {
    const auto redirect = textArg(args, "redirect");
    // A non-text redirect returns textArg's own message; absent or null means empty.
    if (!redirect) return CommandResult(std::unexpected(redirect.error()));
    const auto target = ports.loginPage.visit(*redirect);
    return CommandResult(QJsonObject{{"destination", target ? QJsonValue(*target) : QJsonValue()}});
  });
}

}  // namespace

QString themeChoice(const platform::KeyValueStorage &localStorage) {
  const QString stored = localStorage.getItem(kThemeKey).value_or(QString());
  // A missing key, an unknown value and a stored "system" all read as "system".
  if (stored == QLatin1String("light") || stored == QLatin1String("dark")) return stored;
  return QStringLiteral("system");
}

void registerShellCommands(platform::CommandRegistry &registry, ShellPorts ports) {
  registry.addSync(QStringLiteral("shell.route"), [ports, &registry](const QJsonObject &args) {
    const auto location = textArg(args, "path");
    if (!location) return CommandResult(std::unexpected(location.error()));
    // The split is at the first '?', so "/painel?a=1?b" gives path "/painel" and query "a=1?b".
    const qsizetype mark = location->indexOf(u'?');
    const QString path = mark < 0 ? *location : location->left(mark);
    const QString query = mark < 0 ? QString() : location->mid(mark + 1);
    // The change is measured before the page state is overwritten, so routing again to the same
    // place neither notifies tenant state nor republishes branding.
    const bool moved = ports.page.path() != path || ports.page.query() != query;
    ports.page.setPath(path);
    ports.page.setQuery(query);
    if (moved) {
      ports.tenant.routeChanged();
      // The branding snapshot is taken for the newly set path.
      registry.publish(QStringLiteral("branding"), ports.branding.snapshot(ports.page.path()));
    }
    // The guard sees the login state as it is at the moment of the call.
    const auto decision =
        guardRoute(path, GuardState{ports.login.loading(), ports.login.profile().has_value(),
                                    ports.login.isAdminTenant()});
    return CommandResult(QJsonObject{
        {"screen", screenName(decision.screen)},
        {"replaceWith", decision.replaceWith ? QJsonValue(*decision.replaceWith) : QJsonValue()}});
  });

  registry.add(QStringLiteral("shell.openExternal"),
               [ports, &registry](QJsonObject args) -> QCoro::Task<CommandResult> {
                 const auto url = textArg(args, "url");
                 // An empty url is refused here, whereas textArg alone would let absent or null
                 // through as empty.
                 if (!url || url->isEmpty())
                   co_return std::unexpected(invalidArgument(QStringLiteral("url ausente")));
                 co_return co_await openOutside(registry, ports, *url);
               });

  registry.add(QStringLiteral("shell.navigate"),
               [ports, &registry](QJsonObject args) -> QCoro::Task<CommandResult> {
                 const auto url = textArg(args, "url");
                 const auto current = textArg(args, "currentUrl");
                 if (!url || !current)
                   co_return std::unexpected(invalidArgument(QStringLiteral("url inválida")));
                 const auto inside =
                     inAppTarget(*url, QUrl(current->isEmpty() ? ports.page.url() : *current));
                 if (inside) co_return QJsonObject{{"inside", true}, {"path", *inside}};
                 // The opener's answer is dropped here; the page only learns that the address left
                 // the program.
                 co_await openOutside(registry, ports, *url);
                 co_return QJsonObject{{"inside", false}};
               });

  registry.addSync(QStringLiteral("theme.set"), [ports](const QJsonObject &args) {
    const auto choice = textArg(args, "tema");
    if (!choice || !(*choice == QLatin1String("light") || *choice == QLatin1String("dark") ||
                     *choice == QLatin1String("system"))) {
      return CommandResult(
          std::unexpected(invalidArgument(QStringLiteral("tema deve ser light, dark ou system"))));
    }
    // "system" is stored as given rather than removing the key.
    ports.localStorage.setItem(kThemeKey, *choice);
    return CommandResult(QJsonValue());
  });

  addLoginCommands(registry, ports);
}

}  // namespace velatto::shell
