/*
 * Validates the page's theme arguments into a WindowTheme and applies one to a WindowFrame. The
 * apply steps run in order: native handle check, dark hint, palette colours, then a small icon
 * decoded from the variant's PNG and scaled to the frame's small icon size. Validation stops at
 * the first faulty argument. The applier replaces its stored icon only after decoding succeeds.
 */
#include "host/window_theme.h"

#include <QJsonArray>

namespace velatto::host {

namespace {

std::expected<QColor, QString> readColour(const QJsonObject &args, QLatin1String name) {
  const QString fault =
      QStringLiteral("%1 deve ser uma lista de três inteiros de 0 a 255").arg(name);
  const QJsonValue value = args.value(name);
  if (!value.isArray()) return std::unexpected(fault);
  const QJsonArray parts = value.toArray();
  if (parts.size() != 3) return std::unexpected(fault);
  int rgb[3] = {};
  for (int i = 0; i < 3; ++i) {
    const QJsonValue part = parts.at(i);
    const double number = part.toDouble(-1);
    if (!part.isDouble() || number < 0 || number > 255 || number != static_cast<int>(number))
      return std::unexpected(fault);
    rgb[i] = static_cast<int>(number);
  }
  return QColor(rgb[0], rgb[1], rgb[2]);
}

}  // namespace

std::expected<WindowTheme, QString> readWindowTheme(const QJsonObject &args) {
  const QJsonValue escuro = args.value(QLatin1String("escuro"));
  if (!escuro.isBool())
    return std::unexpected(QStringLiteral("escuro deve ser verdadeiro ou falso"));
  const auto fundo = readColour(args, QLatin1String("fundo"));
  // Arguments are checked in the order escuro, fundo, texto, so only the first fault is reported.
  if (!fundo) return std::unexpected(fundo.error());
  const auto texto = readColour(args, QLatin1String("texto"));
  if (!texto) return std::unexpected(texto.error());
  return WindowTheme{escuro.toBool(), *fundo, *texto};
}

std::optional<QString> WindowThemeApplier::apply(WindowFrame &frame, const WindowTheme &theme) {
  // With no native window, nothing on the frame is changed.
  if (auto error = frame.nativeHandleError()) return error;
  frame.setDarkVariant(theme.escuro);
  frame.setFrameColours(theme.fundo, theme.texto);

  QPixmap glyph;
  // Dark themes use the white glyph and light ones the coloured glyph. On a decode failure the
  // hint and colours are already applied, but icon_ and white_ keep their old values.
  if (!glyph.loadFromData(theme.escuro ? whiteGlyph_ : colouredGlyph_, "PNG")) {
    return QStringLiteral("não foi possível montar o ícone da janela");
  }
  const int side = frame.smallIconSize();
  // KeepAspectRatio fits a non-square glyph inside a side × side square.
  icon_ = glyph.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  white_ = theme.escuro;
  frame.setSmallIcon(icon_);
  return std::nullopt;
}

}  // namespace velatto::host
