/*
 * Runs the configured installer command for one package file and waits for its exit. commandFor
 * splits the command line with shell-like quoting and puts the package path in place of
 * "{pacote}", or adds it at the end. install starts the program and waits up to 10 seconds for it
 * to launch, then without limit for it to finish. Only a normal exit with code 0 is success.
 */
#include "app/updates/package_installer.h"

#include <QCoroSignal>
#include <QProcess>

namespace velatto::updates {

QStringList CommandInstaller::commandFor(const QString &packagePath) const {
  // splitCommand honours quotes, so a quoted argument holding spaces stays one part.
  QStringList parts = QProcess::splitCommand(commandLine_);
  bool named = false;
  for (QString &part : parts) {
    if (part.contains(QLatin1String("{pacote}"))) {
      part.replace(QLatin1String("{pacote}"), packagePath);
      named = true;
    }
  }
  // Appending only when no part named the placeholder keeps an empty command line empty. Example:
  // "instalar -y" with "/tmp/p.deb" gives ["instalar", "-y", "/tmp/p.deb"].
  if (!parts.isEmpty() && !named) parts.append(packagePath);
  return parts;
}

QCoro::Task<std::expected<void, QString>> CommandInstaller::install(QString packagePath) {
  QStringList command = commandFor(packagePath);
  if (command.isEmpty()) co_return std::unexpected(QStringLiteral("nenhum instalador configurado"));
  const QString program = command.takeFirst();
  QProcess process;
  // ForwardedChannels sends the installer's output to this program's own stdout and stderr, so
  // nothing has to be read from the process.
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(program, command, QIODevice::ReadOnly);
  // Starting a local program takes a moment (and fails at once when it does not exist).
  if (!process.waitForStarted(10'000)) {
    co_return std::unexpected(QStringLiteral("o instalador não pôde ser iniciado: ") +
                              process.errorString());
  }
  // The installer may wait for the administrator's password: no time limit.
  if (process.state() != QProcess::NotRunning) co_await qCoro(&process, &QProcess::finished);
  // A crash counts as failure even when its exit code reads 0.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    co_return std::unexpected(
        QStringLiteral("o instalador terminou com o código %1").arg(process.exitCode()));
  }
  co_return std::expected<void, QString>{};
}

}  // namespace velatto::updates
