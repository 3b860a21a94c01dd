#pragma once

#include <QString>

namespace velatto::platform {

// The developer console of the page, seen from the core. Lines go to the host's log; tests use a
// recording fake. Callers redact secrets before writing (see backend/redactor.h).
class Console {
 public:
  enum class Level { Info, Warning, Error };

  virtual ~Console() = default;
  virtual void write(Level level, const QString &line) = 0;

  void info(const QString &line) { write(Level::Info, line); }
  void warn(const QString &line) { write(Level::Warning, line); }
  void error(const QString &line) { write(Level::Error, line); }
};

// Writes to Qt's message log under the category "velatto.console".
Console &hostConsole();

}  // namespace velatto::platform
