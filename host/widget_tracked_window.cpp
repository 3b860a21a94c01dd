/*
 * Adapts a top-level QWidget to the TrackedWindow interface. Geometry reads and writes pass
 * through the widget's device pixel ratio, so the tracker always works in physical pixels. An
 * event filter installed on the widget forwards its move, resize and close events to the tracker
 * under this window's label. The widget must outlive this object, because both the filter and the
 * stored reference point at it.
 */
#include "host/widget_tracked_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace velatto::host {

namespace {
QPoint toPhysical(QPoint point, qreal scale) {
  // Rounds after scaling. At a ratio of 1.5, logical (101, 33) becomes (151.5, 49.5), which rounds
  // to (152, 50).
  return QPoint(qRound(point.x() * scale), qRound(point.y() * scale));
}
QSize toPhysical(QSize size, qreal scale) {
  return QSize(qRound(size.width() * scale), qRound(size.height() * scale));
}
}  // namespace

WidgetTrackedWindow::WidgetTrackedWindow(QWidget &window, QString label,
                                         WindowStateTracker &tracker)
    : window_(window), label_(std::move(label)), tracker_(tracker) {
  // The filter sees every event of the widget; eventFilter picks the three it reports.
  window.installEventFilter(this);
}

qreal WidgetTrackedWindow::scale() const {
  return window_.devicePixelRatioF();
}

QPoint WidgetTrackedWindow::outerPosition() const {
  // Uses the frame geometry, so the position includes the window manager's decorations. innerSize
  // uses only the client area.
  return toPhysical(window_.frameGeometry().topLeft(), scale());
}

QSize WidgetTrackedWindow::innerSize() const {
  return toPhysical(window_.size(), scale());
}

bool WidgetTrackedWindow::isMaximized() const {
  return window_.isMaximized();
}
bool WidgetTrackedWindow::isMinimized() const {
  return window_.isMinimized();
}
bool WidgetTrackedWindow::isVisible() const {
  return window_.isVisible();
}
bool WidgetTrackedWindow::isDecorated() const {
  return !window_.windowFlags().testFlag(Qt::FramelessWindowHint);
}
bool WidgetTrackedWindow::isFullScreen() const {
  return window_.isFullScreen();
}

QList<QRect> WidgetTrackedWindow::screens() const {
  QList<QRect> rects;
  for (const QScreen *screen : QGuiApplication::screens()) {
    // Each screen is scaled by its own ratio, not the window's. With mixed ratios, each rectangle
    // is in that screen's physical pixels.
    const qreal factor = screen->devicePixelRatio();
    const QRect logical = screen->geometry();
    rects.append(QRect(toPhysical(logical.topLeft(), factor), toPhysical(logical.size(), factor)));
  }
  return rects;
}

void WidgetTrackedWindow::moveOuter(QPoint position) {
  const qreal factor = scale();
  // This is the inverse of toPhysical at the window's current ratio. At 2.0, physical (300, 201)
  // moves to logical (150, 101), because 100.5 rounds up.
  window_.move(qRound(position.x() / factor), qRound(position.y() / factor));
}

void WidgetTrackedWindow::resizeInner(QSize size) {
  const qreal factor = scale();
  window_.resize(qRound(size.width() / factor), qRound(size.height() / factor));
}

void WidgetTrackedWindow::setMaximized(bool maximized) {
  // Only the maximized bit is toggled; minimized or fullscreen bits already set stay as they were.
  const Qt::WindowStates state = window_.windowState();
  window_.setWindowState(maximized ? (state | Qt::WindowMaximized)
                                   : (state & ~Qt::WindowMaximized));
}

bool WidgetTrackedWindow::eventFilter(QObject *watched, QEvent *event) {
  if (watched == &window_) {
    if (event->type() == QEvent::Move) {
      tracker_.moved(label_);
    } else if (event->type() == QEvent::Resize) {
      tracker_.resized(label_);
    } else if (event->type() == QEvent::Close) {
      tracker_.closing(label_);
    }
  }
  // Returns the base result, so the events still reach the widget; the tracker only observes them.
  return QObject::eventFilter(watched, event);
}

}  // namespace velatto::host
