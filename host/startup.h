#pragma once

#include <QString>

#include <expected>

namespace velatto::host {

// Why start-up failed, and the line the process prints before it stops.
struct StartupError {
  enum class Kind { Setup, ConfigWorker };
  Kind kind = Kind::Setup;
  QString reason;

  [[nodiscard]] QString message() const {
    if (kind == Kind::ConfigWorker)
      return QStringLiteral("unable to create thread with 8MiB stack");
    const QString line = QStringLiteral("erro ao iniciar o Velatto");
    return reason.isEmpty() ? line : line + QStringLiteral(": ") + reason;
  }
};

// Starts the program and runs its event loop; the exit code, or why start-up failed.
std::expected<int, StartupError> run(int argc, char **argv);

}  // namespace velatto::host
