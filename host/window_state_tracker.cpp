/*
 * Keeps a label-to-record map loaded from the state file at construction, and a label-to-window
 * map filled by track. moved, resized and closing change a record only for tracked labels. save
 * refreshes every tracked window's record, then writes all records, including those of labels
 * never tracked in this run. Windows are held by raw pointer, so each must stay alive while
 * tracked.
 */
#include "host/window_state_tracker.h"

namespace velatto::host {

WindowStateTracker::WindowStateTracker(QString path)
    : path_(std::move(path)), records_(readWindowState(path_)) {}

void WindowStateTracker::track(const QString &label, TrackedWindow &window) {
  // Tracking the same label again replaces the earlier window pointer.
  windows_.insert(label, &window);
  const auto found = records_.constFind(label);
  if (found != records_.constEnd()) {
    const RestorePlan plan = planRestore(*found, window.screens());
    // Un-maximizes first, so the move and resize apply to the normal geometry. Maximizing last
    // keeps that geometry as the place the window returns to.
    if (!plan.maximized) window.setMaximized(false);
    if (plan.position) window.moveOuter(*plan.position);
    // A zero width or height in the record leaves the window's current size.
    if (!plan.size.isEmpty()) window.resizeInner(plan.size);
    if (plan.maximized) window.setMaximized(true);
    return;
  }
  WindowRecord record;
  const QSize size = window.innerSize();
  // A window with no size yet leaves width and height at 0; its record then holds only the
  // position and maximized state.
  if (size.width() > 0 && size.height() > 0) {
    record.width = static_cast<quint32>(size.width());
    record.height = static_cast<quint32>(size.height());
  }
  const QPoint position = window.outerPosition();
  record.x = position.x();
  record.y = position.y();
  record.maximized = window.isMaximized();
  records_.insert(label, record);
}

void WindowStateTracker::moved(const QString &label) {
  TrackedWindow *window = windows_.value(label);
  if (!window || window->isMinimized()) return;
  // Each move shifts the old x/y into prevX/prevY. After a window is maximized, the prev fields
  // therefore hold its position from before that move, which planRestore uses.
  records_[label].moved(window->outerPosition());
}

void WindowStateTracker::resized(const QString &label) {
  TrackedWindow *window = windows_.value(label);
  // Any of these states leaves the stored size as the last normal one.
  if (!window || window->isMinimized() || window->isMaximized() || window->isFullScreen()) return;
  const QSize size = window->innerSize();
  if (size.width() <= 0 || size.height() <= 0) return;
  WindowRecord &record = records_[label];
  record.width = static_cast<quint32>(size.width());
  record.height = static_cast<quint32>(size.height());
}

void WindowStateTracker::closing(const QString &label) {
  // value() gives null for an unknown label, so closing an untracked window does nothing.
  if (TrackedWindow *window = windows_.value(label)) update(records_[label], *window);
}

bool WindowStateTracker::save() {
  for (auto it = windows_.constBegin(); it != windows_.constEnd(); ++it)
    update(records_[it.key()], *it.value());
  return writeWindowState(path_, records_);
}

void WindowStateTracker::update(WindowRecord &record, const TrackedWindow &window) const {
  record.maximized = window.isMaximized();
  record.visible = window.isVisible();
  record.decorated = window.isDecorated();
  record.fullscreen = window.isFullScreen();
  // The flags are always refreshed, but a maximized or minimized window keeps its last normal size
  // and position in the record.
  if (record.maximized || window.isMinimized()) return;
  const QSize size = window.innerSize();
  if (size.width() > 0 && size.height() > 0) {
    record.width = static_cast<quint32>(size.width());
    record.height = static_cast<quint32>(size.height());
  }
  const QPoint position = window.outerPosition();
  record.x = position.x();
  record.y = position.y();
}

}  // namespace velatto::host
