/*
 * Stores each write with its level in arrival order. texts() drops the levels, and joined() puts
 * them on separate lines so a test can match the whole output at once.
 */
#pragma once

#include "app/platform/console.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace velatto::platform {

// A console for tests: keeps every line with its level.
class RecordingConsole final : public Console {
 public:
  void write(Level level, const QString &line) override { lines_.emplace_back(level, line); }

  [[nodiscard]] const std::vector<std::pair<Level, QString>> &lines() const { return lines_; }
  [[nodiscard]] QStringList texts() const {
    QStringList out;
    for (const auto &[level, line] : lines_) out << line;
    return out;
  }
  [[nodiscard]] QString joined() const { return texts().join(QLatin1Char('\n')); }
  // Lets a test check only the lines written after this point.
  void clear() { lines_.clear(); }

 private:
  std::vector<std::pair<Level, QString>> lines_;
};

}  // namespace velatto::platform
