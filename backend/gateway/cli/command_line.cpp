/*
 * Turns the process arguments into a CommandLine. The second argument picks the command, then each
 * later option is matched in turn, and an option that takes a value consumes the next argument.
 * Values are range-checked as they are read. Once all are read, the checks that depend on the
 * command run: publish needs its four texts and every other command needs --data-dir. Every
 * failure comes back as the error text of the expected, often followed by usage(), for the caller
 * to print.
 */
#include "gateway/cli/command_line.h"

#include <QHash>

namespace velatto::backend {

namespace {

// Options that take one text each: the update site's folder and what publish puts on it.
const QHash<QString, QString CommandLine::*> &textOptions() {
  // Built once on the first call and shared by every later parse. An option missing from it looks
  // up as a null member pointer, which parse takes to mean it is not a text option.
  static const QHash<QString, QString CommandLine::*> options{
      {QStringLiteral("--updates-dir"), &CommandLine::updatesDir},
      {QStringLiteral("--package"), &CommandLine::package},
      {QStringLiteral("--version"), &CommandLine::version},
      {QStringLiteral("--minima"), &CommandLine::minima},
      {QStringLiteral("--notes"), &CommandLine::notes},
      {QStringLiteral("--secret-key"), &CommandLine::secretKey},
      {QStringLiteral("--base-url"), &CommandLine::baseUrl},
      {QStringLiteral("--target"), &CommandLine::target},
  };
  return options;
}

}  // namespace

QString CommandLine::usage() {
  return QStringLiteral(
      "usage:\n"
      "  velatto-backend serve --port P --data-dir D [--seed demo] [--latency-ms N]\n"
      "                        [--updates-dir U]\n"
      "  velatto-backend reset --data-dir D [--seed demo]\n"
      "  velatto-backend psql --data-dir D [psql arguments...]\n"
      "  velatto-backend env --data-dir D --url http://127.0.0.1:P\n"
      "  velatto-backend publish --updates-dir U --package P.deb --version V --secret-key K\n"
      "                          [--minima M] [--notes TEXT] [--base-url URL] [--target T]\n"
      "  velatto-backend gateway --data-dir D --listen-fd N [--latency-ms N] [--updates-dir U]\n"
      "                          (run by serve)\n");
}

std::expected<CommandLine, QString> CommandLine::parse(const QStringList &arguments) {
  // arguments[0] is the program itself, so fewer than two arguments means no command was given.
  if (arguments.size() < 2) return std::unexpected(usage());
  CommandLine line;
  const QString &command = arguments[1];
  if (command == QLatin1String("serve"))
    line.command = Command::Serve;
  else if (command == QLatin1String("reset"))
    line.command = Command::Reset;
  else if (command == QLatin1String("psql"))
    line.command = Command::Psql;
  else if (command == QLatin1String("env"))
    line.command = Command::Env;
  else if (command == QLatin1String("publish"))
    line.command = Command::Publish;
  else if (command == QLatin1String("gateway"))
    line.command = Command::Gateway;
  else
    return std::unexpected(QStringLiteral("unknown command \"%1\"\n%2").arg(command, usage()));

  // Options start after the command name. The lambdas below advance i themselves when they take a
  // value, so a value is never read again as an option.
  for (qsizetype i = 2; i < arguments.size(); ++i) {
    const QString &option = arguments[i];
    const auto value = [&]() -> std::optional<QString> {
      // An option that is the last argument has no value; the caller turns nullopt into its own
      // error message.
      if (i + 1 >= arguments.size()) return std::nullopt;
      return arguments[++i];
    };
    const auto number = [&](int minimum, int maximum) -> std::optional<int> {
      const auto text = value();
      bool ok = false;
      // A missing value, or text that toInt rejects, leaves ok false. "--port 70000" parses but
      // fails the 65535 bound, so both cases give nullopt.
      const int parsed = text ? text->toInt(&ok) : 0;
      if (!ok || parsed < minimum || parsed > maximum) return std::nullopt;
      return parsed;
    };
    // --data-dir is matched before the psql branch, so even for psql the backend takes it and does
    // not pass it on.
    if (option == QLatin1String("--data-dir")) {
      const auto dir = value();
      if (!dir || dir->isEmpty())
        return std::unexpected(QStringLiteral("--data-dir needs a folder"));
      line.dataDir = *dir;
    } else if (line.command == Command::Psql) {
      // For psql every other token, options and their values alike, is kept in order without
      // interpretation; no value is consumed here.
      line.passThrough.append(option);
    } else if (option == QLatin1String("--port")) {
      const auto port = number(0, 65535);
      if (!port) return std::unexpected(QStringLiteral("--port needs a number from 0 to 65535"));
      line.port = *port;
    } else if (option == QLatin1String("--seed")) {
      // value() is compared as an optional, so a missing value fails the same way as any text
      // other than "demo".
      if (value() != QStringLiteral("demo"))
        return std::unexpected(QStringLiteral("--seed accepts only \"demo\""));
      line.seedDemo = true;
    } else if (option == QLatin1String("--latency-ms")) {
      const auto latency = number(0, 60000);
      if (!latency)
        return std::unexpected(QStringLiteral("--latency-ms needs a number from 0 to 60000"));
      line.latencyMs = *latency;
    } else if (option == QLatin1String("--listen-fd") && line.command == Command::Gateway) {
      const auto fd = number(0, 65535);
      if (!fd) return std::unexpected(QStringLiteral("--listen-fd needs a descriptor number"));
      line.listenFd = *fd;
    } else if (const auto field = textOptions().value(option)) {
      const auto text = value();
      if (!text || text->isEmpty())
        return std::unexpected(QStringLiteral("%1 needs a value").arg(option));
      line.*field = *text;
    } else if (option == QLatin1String("--url")) {
      const auto url = value();
      // Unlike the text options, an empty address passes here, but env still refuses an empty url
      // below.
      if (!url) return std::unexpected(QStringLiteral("--url needs an address"));
      line.url = *url;
    } else {
      return std::unexpected(QStringLiteral("unknown option \"%1\"\n%2").arg(option, usage()));
    }
  }
  // publish is checked first and returns early, so it is the one command that runs without
  // --data-dir.
  if (line.command == Command::Publish) {
    if (line.updatesDir.isEmpty() || line.package.isEmpty() || line.version.isEmpty() ||
        line.secretKey.isEmpty())
      return std::unexpected(
          QStringLiteral("publish needs --updates-dir, --package, --version and --secret-key\n") +
          usage());
    return line;
  }
  if (line.dataDir.isEmpty())
    return std::unexpected(QStringLiteral("--data-dir is required\n") + usage());
  // port keeps its default of -1 unless --port was given. 0 is allowed and asks for a free port.
  if (line.command == Command::Serve && line.port < 0) {
    return std::unexpected(QStringLiteral("serve needs --port (0 picks a free one)"));
  }
  if (line.command == Command::Gateway && line.listenFd < 0)
    return std::unexpected(QStringLiteral("gateway needs --listen-fd"));
  if (line.command == Command::Env && line.url.isEmpty())
    return std::unexpected(QStringLiteral("env needs --url"));
  return line;
}

}  // namespace velatto::backend
