#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <expected>

namespace velatto::updates {

// Installs a verified package over the running program.
class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  virtual QCoro::Task<std::expected<void, QString>> install(QString packagePath) = 0;
};

// Runs the configured installer command with the package's path in place of "{pacote}" (or
// appended when the command does not name it) and waits for it; exit code 0 is success. The
// default asks for the administrator through pkexec and lets apt install the .deb; tests give a
// command of their own.
class CommandInstaller final : public PackageInstaller {
 public:
  static inline const QString kDefaultCommand =
      QStringLiteral("pkexec /usr/bin/apt-get install -y {pacote}");

  explicit CommandInstaller(QString commandLine) : commandLine_(std::move(commandLine)) {}

  QCoro::Task<std::expected<void, QString>> install(QString packagePath) override;

  // The program and arguments for one package; empty when the command line is empty.
  [[nodiscard]] QStringList commandFor(const QString &packagePath) const;

 private:
  QString commandLine_;
};

}  // namespace velatto::updates
