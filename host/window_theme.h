#pragma once

#include <QColor>
#include <QJsonObject>
#include <QPixmap>
#include <QString>

#include <expected>
#include <optional>

namespace velatto::host {

// What the page asks of the window frame: the dark or light variant, the caption (and border)
// colour and the caption text colour.
struct WindowTheme {
  bool escuro = false;
  QColor fundo;
  QColor texto;
};

// Reads the arguments of `aplicar_tema_janela` all at once: `escuro` a boolean, `fundo` and
// `texto` arrays of exactly three integers 0-255. Any fault refuses the whole call.
std::expected<WindowTheme, QString> readWindowTheme(const QJsonObject &args);

// The native side of the main window that follows the theme. On Linux the window system may
// lack any of these; an implementation ignores what it cannot do, as older Windows frames ignore
// the attributes they lack.
class WindowFrame {
 public:
  virtual ~WindowFrame() = default;
  // Empty when the native window exists; otherwise why it could not be had.
  [[nodiscard]] virtual std::optional<QString> nativeHandleError() = 0;
  // The dark/light hint window managers read for their decorations (_GTK_THEME_VARIANT on X11).
  virtual void setDarkVariant(bool dark) = 0;
  virtual void setFrameColours(const QColor &caption, const QColor &text) = 0;
  // The side of the small window icon in device pixels, at the window's current scale.
  [[nodiscard]] virtual int smallIconSize() const = 0;
  virtual void setSmallIcon(const QPixmap &icon) = 0;
};

// Applies themes to one frame and owns the small icon currently shown: a new icon replaces the
// old one only once it was built, so a failed build keeps the frame's icon as it was.
class WindowThemeApplier {
 public:
  // `whiteGlyph` and `colouredGlyph` are the PNG data of the two small icons.
  WindowThemeApplier(QByteArray whiteGlyph, QByteArray colouredGlyph)
      : whiteGlyph_(std::move(whiteGlyph)), colouredGlyph_(std::move(colouredGlyph)) {}

  // Empty on success; the error text otherwise.
  std::optional<QString> apply(WindowFrame &frame, const WindowTheme &theme);

  [[nodiscard]] const QPixmap &currentIcon() const { return icon_; }
  [[nodiscard]] bool iconIsWhite() const { return white_; }

 private:
  QByteArray whiteGlyph_;
  QByteArray colouredGlyph_;
  QPixmap icon_;
  bool white_ = false;
};

}  // namespace velatto::host
