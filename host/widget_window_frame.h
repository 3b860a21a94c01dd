#pragma once

#include "host/window_theme.h"

#include <QWidget>

namespace velatto::host {

// The frame of a top-level widget on Linux: the dark/light hint as the _GTK_THEME_VARIANT
// property on X11 (GNOME's and other window managers' decorations read it; other window systems
// have no such hint and it is skipped), the window palette, and the window icon made of the large
// application icon plus the small glyph, so the window manager picks the small one for captions.
class WidgetWindowFrame final : public WindowFrame {
 public:
  WidgetWindowFrame(QWidget &window, QPixmap largeIcon);

  std::optional<QString> nativeHandleError() override;
  void setDarkVariant(bool dark) override;
  void setFrameColours(const QColor &caption, const QColor &text) override;
  [[nodiscard]] int smallIconSize() const override;
  void setSmallIcon(const QPixmap &icon) override;

  // The hint last written, for diagnostics ("dark", "light" or empty when never set).
  [[nodiscard]] const QByteArray &variant() const { return variant_; }

 private:
  void refreshIcon();

  QWidget &window_;  // outlives this object
  QPixmap large_;
  QPixmap small_;
  QByteArray variant_;
};

}  // namespace velatto::host
