// The frame on a real X11 server (run under xvfb-run): the theme writes _GTK_THEME_VARIANT on the
// window and swaps the small glyph inside the window icon. Prints node-style totals.

#include "host/widget_window_frame.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// Tallies for the closing summary line; the exit status depends only on failed.
int passed = 0;
int failed = 0;

// Prints one "ok"/"not ok" line for each assertion and adds one to whichever counter the result
// picks.
void check(bool ok, const char *what) {
  std::printf("%s %s\n", ok ? "ok" : "not ok", what);
  (ok ? passed : failed)++;
}

// A 96×96 image of a single colour, encoded as PNG, so the centre pixel of any scaled pixmap still
// shows which glyph was chosen.
QByteArray png(QColor colour) {
  QImage image(96, 96, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Reads the property back straight from the X server. Each reply is freed with free after use, and
// a failed intern or read gives an empty array, which matches neither "light" nor "dark".
QByteArray variantOf(WId window) {
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t *connection = x11->connection();
  const char name[] = "_GTK_THEME_VARIANT";
  auto *atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
  if (!atom) return {};
  // Reads from offset 0, up to 64 32-bit units, of any type.
  auto *reply =
      xcb_get_property_reply(connection,
                             xcb_get_property(connection, 0, static_cast<xcb_window_t>(window),
                                              atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                             nullptr);
  std::free(atom);
  if (!reply) return {};
  const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)),
                         xcb_get_property_value_length(reply));
  std::free(reply);
  return value;
}

}  // namespace

int main(int argc, char **argv) {
  // Set before QApplication is built, so the xcb platform is used and variantOf can reach the X11
  // connection.
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  QWidget window;
  window.show();
  // A red large icon; the last check expects its pixels to stay red after the small glyph is
  // swapped.
  QImage large(256, 256, QImage::Format_ARGB32);
  large.fill(Qt::red);
  velatto::host::WidgetWindowFrame frame(window, QPixmap::fromImage(large));
  // Judging by the checks below, the light theme shows the second glyph (blue) and the dark theme
  // shows the first (white).
  velatto::host::WindowThemeApplier applier(png(Qt::white), png(Qt::blue));
  using velatto::host::WindowTheme;

  // apply's result converts to false when the theme was applied.
  check(!applier.apply(frame, WindowTheme{false, QColor(245, 243, 240), QColor(26, 26, 26)}),
        "light theme applied");
  // Lets queued work run before the property and icon are read back.
  QCoreApplication::processEvents();
  check(variantOf(window.winId()) == "light", "light variant on the X11 window");
  check(window.palette().color(QPalette::Window) == QColor(245, 243, 240), "caption colour");
  const int side = frame.smallIconSize();
  // The centre pixel of the small-size pixmap shows which glyph sits there.
  const QColor lightGlyph =
      window.windowIcon().pixmap(side, side).toImage().pixelColor(side / 2, side / 2);
  check(lightGlyph == QColor(Qt::blue), "coloured glyph as the small icon");
  check(window.windowIcon().pixmap(256, 256).toImage().pixelColor(128, 128) == QColor(Qt::red),
        "the large icon stays");

  check(!applier.apply(frame, WindowTheme{true, QColor(21, 21, 24), QColor(250, 250, 250)}),
        "dark theme applied");
  QCoreApplication::processEvents();
  check(variantOf(window.winId()) == "dark", "dark variant on the X11 window");
  const QColor darkGlyph =
      window.windowIcon().pixmap(side, side).toImage().pixelColor(side / 2, side / 2);
  check(darkGlyph == QColor(Qt::white), "white glyph as the small icon");

  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
