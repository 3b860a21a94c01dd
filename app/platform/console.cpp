/*
 * Sends console lines to Qt's logging under one category, mapping the three levels to info,
 * warning and critical messages; hostConsole hands out one shared instance.
 */
#include "app/platform/console.h"

#include <QLoggingCategory>

namespace velatto::platform {

namespace {

Q_LOGGING_CATEGORY(consoleCategory, "velatto.console")

class HostConsole final : public Console {
 public:
  void write(Level level, const QString &line) override {
    switch (level) {
      case Level::Info:
        // noquote writes the line as given, without surrounding quotes or escapes.
        qCInfo(consoleCategory).noquote() << line;
        break;
      case Level::Warning:
        qCWarning(consoleCategory).noquote() << line;
        break;
      case Level::Error:
        qCCritical(consoleCategory).noquote() << line;
        break;
    }
  }
};

}  // namespace

Console &hostConsole() {
  static HostConsole console;
  return console;
}

}  // namespace velatto::platform
