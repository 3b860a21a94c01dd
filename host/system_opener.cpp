/*
 * Sends addresses and local files to QDesktopServices, or appends them as lines to the file named
 * by VELATTO_OPENER_LOG when that variable is set.
 */
#include "host/system_opener.h"

#include <QDesktopServices>
#include <QFile>

namespace velatto::host {

namespace {
bool recordInstead(const QString &line) {
  const QString logPath = qEnvironmentVariable("VELATTO_OPENER_LOG");
  if (logPath.isEmpty()) return false;
  QFile log(logPath);
  if (log.open(QIODevice::Append | QIODevice::Text)) log.write(line.toUtf8() + '\n');
  // Once the variable is set nothing is opened, even if the log file itself could not be opened.
  return true;
}
}  // namespace

void SystemOpener::openUrl(const QUrl &url) {
  if (recordInstead(url.toString(QUrl::FullyEncoded))) return;
  QDesktopServices::openUrl(url);
}

void SystemOpener::openFile(const QString &path) {
  if (recordInstead(QStringLiteral("file:") + path)) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace velatto::host
