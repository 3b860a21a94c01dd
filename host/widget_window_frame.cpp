/*
 * Implements the window frame for a QWidget. The dark or light hint is written to the X11 window
 * as the _GTK_THEME_VARIANT property. The frame colours go into the widget's palette. The window
 * icon is rebuilt from the large application icon plus the small glyph each time the small one
 * changes. Without XCB support in Qt, or outside an X11 session, the hint is only remembered in
 * variant_.
 */
#include "host/widget_window_frame.h"

#include <QGuiApplication>
#include <QIcon>
#include <QStyle>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include <cstdlib>

namespace velatto::host {

namespace {

#if QT_CONFIG(xcb)
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name) {
  // An only_if_exists of 0 asks the server to create the atom if it is absent.
  const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
  xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  // With no reply the atom is XCB_ATOM_NONE. Otherwise the reply, allocated by XCB, is released
  // with free.
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}
#endif

// Writes _GTK_THEME_VARIANT on the X11 window; false when this is not an X11 session.
bool writeX11Variant([[maybe_unused]] WId window, [[maybe_unused]] const QByteArray &variant) {
#if QT_CONFIG(xcb)
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // The native interface is null unless the application runs on the X11 platform, for example
  // under Wayland, so nothing is written there.
  if (!x11 || !x11->connection()) return false;
  xcb_connection_t *connection = x11->connection();
  const xcb_atom_t property = internAtom(connection, "_GTK_THEME_VARIANT");
  const xcb_atom_t type = internAtom(connection, "UTF8_STRING");
  if (property == XCB_ATOM_NONE || type == XCB_ATOM_NONE) return false;
  // Replaces the whole property in 8-bit format, so the length is the byte count: 4 for "dark" and
  // 5 for "light".
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window),
                      property, type, 8, static_cast<uint32_t>(variant.size()),
                      variant.constData());
  // Flushing sends the request to the server now instead of leaving it in XCB's output buffer.
  xcb_flush(connection);
  return true;
#else
  return false;
#endif
}

}  // namespace

WidgetWindowFrame::WidgetWindowFrame(QWidget &window, QPixmap largeIcon)
    : window_(window), large_(std::move(largeIcon)) {
  // Sets the large icon at once, so the window has an icon before any theme is applied.
  refreshIcon();
}

std::optional<QString> WidgetWindowFrame::nativeHandleError() {
  // winId() creates the native window if it does not exist yet; a zero id or a missing QWindow
  // still means there is nothing native to theme.
  if (window_.winId() == 0 || !window_.windowHandle())
    return QStringLiteral("identificador nativo da janela indisponível");
  return std::nullopt;
}

void WidgetWindowFrame::setDarkVariant(bool dark) {
  variant_ = dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
  // The result is ignored: variant_ records the request even when no X11 property was written.
  writeX11Variant(window_.winId(), variant_);
}

void WidgetWindowFrame::setFrameColours(const QColor &caption, const QColor &text) {
  QPalette palette = window_.palette();
  palette.setColor(QPalette::Window, caption);
  palette.setColor(QPalette::WindowText, text);
  window_.setPalette(palette);
}

int WidgetWindowFrame::smallIconSize() const {
  const int logical = window_.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &window_);
  // The style metric is logical; multiplying by the ratio gives device pixels, so 16 at 1.5 gives
  // 24.
  return qRound(logical * window_.devicePixelRatioF());
}

void WidgetWindowFrame::setSmallIcon(const QPixmap &icon) {
  small_ = icon;
  refreshIcon();
}

void WidgetWindowFrame::refreshIcon() {
  QIcon icon;
  // Null pixmaps are skipped, so until setSmallIcon is called the icon holds only the large
  // pixmap.
  if (!large_.isNull()) icon.addPixmap(large_);
  if (!small_.isNull()) icon.addPixmap(small_);
  window_.setWindowIcon(icon);
}

}  // namespace velatto::host
