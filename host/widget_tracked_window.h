#pragma once

#include "host/window_state_tracker.h"

#include <QWidget>

namespace velatto::host {

// A top-level widget under the window-state tracker: converts its geometry to physical pixels and
// reports its moves and close requests.
class WidgetTrackedWindow final : public QObject, public TrackedWindow {
  Q_OBJECT

 public:
  WidgetTrackedWindow(QWidget &window, QString label, WindowStateTracker &tracker);

  QPoint outerPosition() const override;
  QSize innerSize() const override;
  bool isMaximized() const override;
  bool isMinimized() const override;
  bool isVisible() const override;
  bool isDecorated() const override;
  bool isFullScreen() const override;
  QList<QRect> screens() const override;
  void moveOuter(QPoint position) override;
  void resizeInner(QSize size) override;
  void setMaximized(bool maximized) override;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  [[nodiscard]] qreal scale() const;

  QWidget &window_;  // outlives this object
  QString label_;
  WindowStateTracker &tracker_;
};

}  // namespace velatto::host
