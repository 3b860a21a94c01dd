#include "bridge/host_script.h"

#include <QFile>

namespace velatto::bridge {

namespace {
QByteArray readResource(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}
}  // namespace

const QByteArray &hostScript() {
  static const QByteArray script = [] {
    const QByteArray channel = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    const QByteArray bootstrap = readResource(QStringLiteral(":/velatto/bootstrap.js"));
    if (channel.isEmpty() || bootstrap.isEmpty()) return QByteArray();
    // Keep the channel client out of the page's global names except QWebChannel itself.
    return channel + "\n" + bootstrap;
  }();
  return script;
}

}  // namespace velatto::bridge
