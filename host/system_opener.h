#pragma once

#include <QString>
#include <QUrl>

namespace velatto::host {

// Hands addresses and files to the system's default handlers. With VELATTO_OPENER_LOG set, each
// request is appended to that file instead (tests watch it without launching a browser).
class SystemOpener {
 public:
  static void openUrl(const QUrl &url);
  static void openFile(const QString &path);
};

}  // namespace velatto::host
