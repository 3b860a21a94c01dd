#pragma once

#include "host/window_state.h"

#include <QHash>
#include <QObject>

namespace velatto::host {

// A window as the state tracker sees it, in physical pixels.
class TrackedWindow {
 public:
  virtual ~TrackedWindow() = default;
  [[nodiscard]] virtual QPoint outerPosition() const = 0;
  [[nodiscard]] virtual QSize innerSize() const = 0;
  [[nodiscard]] virtual bool isMaximized() const = 0;
  [[nodiscard]] virtual bool isMinimized() const = 0;
  [[nodiscard]] virtual bool isVisible() const = 0;
  [[nodiscard]] virtual bool isDecorated() const = 0;
  [[nodiscard]] virtual bool isFullScreen() const = 0;
  // The rectangles of the connected screens.
  [[nodiscard]] virtual QList<QRect> screens() const = 0;
  virtual void moveOuter(QPoint position) = 0;
  virtual void resizeInner(QSize size) = 0;
  virtual void setMaximized(bool maximized) = 0;
};

// Keeps the records of ".window-state.json" for the program's windows: restores a window when it
// is ready, follows its moves, updates its record when it is asked to close, and writes every
// record on exit. The tracked aspects are size, position and maximized state.
class WindowStateTracker {
 public:
  explicit WindowStateTracker(QString path);

  // Restores `label`'s record onto `window` (or starts one from it) and tracks it from now on.
  void track(const QString &label, TrackedWindow &window);
  // The window moved (ignored while minimized).
  void moved(const QString &label);
  // The window was resized; only a normal window's size is kept, so that a window closed while
  // maximized is restored to the size it had before.
  void resized(const QString &label);
  // The window is asked to close.
  void closing(const QString &label);
  // Updates every tracked window's record and writes the file.
  bool save();

  [[nodiscard]] const WindowRecords &records() const { return records_; }

 private:
  void update(WindowRecord &record, const TrackedWindow &window) const;

  QString path_;
  WindowRecords records_;
  QHash<QString, TrackedWindow *> windows_;
};

}  // namespace velatto::host
