// velatto-backend: the local stand-in for the tenant's hosted backend (see cli/command_line.h).

#include "gateway/cli/backend_commands.h"
#include "gateway/cli/command_line.h"

#include <QCoreApplication>

#include <cstdio>

// Exit status 2 marks a command line that did not parse; otherwise the chosen runner supplies the
// status.
int main(int argc, char **argv) {
  // Built before parsing because CommandLine::parse reads QCoreApplication::arguments().
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("velatto-backend"));
  using velatto::backend::CommandLine;
  const auto line = CommandLine::parse(QCoreApplication::arguments());
  if (!line) {
    std::fprintf(stderr, "%s\n", qPrintable(line.error()));
    return 2;
  }
  switch (line->command) {
    case CommandLine::Command::Serve:
      return velatto::backend::runServe(*line);
    case CommandLine::Command::Reset:
      return velatto::backend::runReset(*line);
    case CommandLine::Command::Psql:
      return velatto::backend::runPsql(*line);
    case CommandLine::Command::Env:
      return velatto::backend::runEnv(*line);
    case CommandLine::Command::Publish:
      return velatto::backend::runPublish(*line);
    case CommandLine::Command::Gateway:
      return velatto::backend::runGateway(*line);
  }
  // Reached only if the command holds a value no case names.
  return 2;
}
