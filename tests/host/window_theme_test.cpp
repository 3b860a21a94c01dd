/*
 * Tests the window theme path. readWindowTheme checks the page's arguments: escuro must be a
 * boolean, and fundo and texto must each be three integers from 0 to 255.
 * registerWindowThemeCommand exposes this as aplicar_tema_janela, gets the current frame through a
 * callback and passes the theme to WindowThemeApplier. The applier sets the frame's dark or light
 * variant and caption colours, then a small icon built from one of two PNGs. RecordingFrame logs
 * each call, so the tests can check call order and see when nothing was touched.
 */
#include "host/window_theme.h"
#include "app/platform/command_registry.h"
#include "host/window_theme_commands.h"

#include <QBuffer>
#include <QCoroTask>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace velatto::host;

namespace {

// An Undefined value leaves its key out, which is how the cases model a missing argument.
QJsonObject args(QJsonValue escuro, QJsonValue fundo, QJsonValue texto) {
  QJsonObject object;
  if (!escuro.isUndefined()) object.insert(QStringLiteral("escuro"), escuro);
  if (!fundo.isUndefined()) object.insert(QStringLiteral("fundo"), fundo);
  if (!texto.isUndefined()) object.insert(QStringLiteral("texto"), texto);
  return object;
}

// A solid 96x96 PNG in one colour, so the scaled icon's colour shows which PNG was used.
QByteArray png(QColor colour) {
  QImage image(96, 96, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Records what the theme did to the frame.
class RecordingFrame final : public WindowFrame {
 public:
  std::optional<QString> handleError;
  QStringList calls;
  QPixmap icon;

  // Setting handleError makes the frame report that its native handle is unavailable.
  std::optional<QString> nativeHandleError() override { return handleError; }
  void setDarkVariant(bool dark) override { calls << (dark ? "variant:dark" : "variant:light"); }
  void setFrameColours(const QColor &caption, const QColor &text) override {
    calls << QStringLiteral("colours:%1/%2").arg(caption.name(), text.name());
  }
  // The applier has to scale the icon to this size, as the icon size check shows.
  int smallIconSize() const override { return 24; }
  void setSmallIcon(const QPixmap &pixmap) override {
    icon = pixmap;
    calls << QStringLiteral("icon");
  }
};

QColor iconColour(const QPixmap &icon) {
  // Reads the centre pixel of the 24-pixel icon.
  return icon.toImage().pixelColor(12, 12);
}

class WindowThemeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame callback returns nullptr when haveWindow is false, which models a missing window.
    registerWindowThemeCommand(
        registry, [this] { return haveWindow ? &frame : nullptr; }, applier);
  }
  velatto::platform::CommandResult call(const QJsonObject &arguments) {
    return QCoro::waitFor(registry.invoke(QStringLiteral("aplicar_tema_janela"), arguments));
  }

  velatto::platform::CommandRegistry registry;
  RecordingFrame frame;
  // The first PNG is white and the second is the accent colour; a dark theme picks the white one.
  WindowThemeApplier applier{png(Qt::white), png(QColor(0x71, 0x66, 0xfa))};
  bool haveWindow = true;
};

}  // namespace

TEST(WindowThemeArguments, AcceptsOnlyABooleanAndTwoColoursOfThreeBytes) {
  const QJsonArray rgb{21, 21, 24};
  const struct {
    const char *name;
    QJsonObject args;
    const char *error;  // nullptr when accepted
  } cases[] = {
      {"valid", args(true, rgb, QJsonArray{250, 250, 250}), nullptr},
      {"edges", args(false, QJsonArray{0, 0, 0}, QJsonArray{255, 255, 255}), nullptr},
      {"escuro missing", args(QJsonValue::Undefined, rgb, rgb),
       "escuro deve ser verdadeiro ou falso"},
      {"escuro as text", args(QStringLiteral("true"), rgb, rgb),
       "escuro deve ser verdadeiro ou falso"},
      {"escuro as number", args(1, rgb, rgb), "escuro deve ser verdadeiro ou falso"},
      {"fundo short", args(true, QJsonArray{21, 21}, rgb),
       "fundo deve ser uma lista de três inteiros de 0 a 255"},
      {"fundo empty (no digits in the colour)", args(true, QJsonArray{}, rgb),
       "fundo deve ser uma lista de três inteiros de 0 a 255"},
      {"fundo long", args(true, QJsonArray{1, 2, 3, 4}, rgb),
       "fundo deve ser uma lista de três inteiros de 0 a 255"},
      {"fundo over 255", args(true, QJsonArray{256, 0, 0}, rgb),
       "fundo deve ser uma lista de três inteiros de 0 a 255"},
      {"fundo negative", args(true, QJsonArray{-1, 0, 0}, rgb),
       "fundo deve ser uma lista de três inteiros de 0 a 255"},
      {"fundo fraction", args(true, QJsonArray{1.5, 0, 0}, rgb),
       "fundo deve ser uma lista de três inteiros de 0 a 255"},
      {"fundo as text", args(true, QStringLiteral("rgb(1,2,3)"), rgb),
       "fundo deve ser uma lista de três inteiros de 0 a 255"},
      {"fundo part as text", args(true, QJsonArray{"1", 2, 3}, rgb),
       "fundo deve ser uma lista de três inteiros de 0 a 255"},
      {"texto missing", args(true, rgb, QJsonValue::Undefined),
       "texto deve ser uma lista de três inteiros de 0 a 255"},
      {"texto null", args(true, rgb, QJsonValue()),
       "texto deve ser uma lista de três inteiros de 0 a 255"},
  };
  // Each case breaks a single argument, and the error names that argument. A fraction, text inside
  // the array, 256, -1, a wrong length and null are refused, while 0 and 255 are accepted.
  for (const auto &c : cases) {
    const auto theme = readWindowTheme(c.args);
    if (!c.error) {
      EXPECT_TRUE(theme) << c.name;
    } else {
      ASSERT_FALSE(theme) << c.name;
      EXPECT_EQ(theme.error(), QString::fromUtf8(c.error)) << c.name;
    }
  }
  const auto theme = readWindowTheme(args(true, rgb, QJsonArray{250, 249, 248}));
  ASSERT_TRUE(theme);
  EXPECT_TRUE(theme->escuro);
  // The array [21,21,24] becomes QColor(21,21,24).
  EXPECT_EQ(theme->fundo, QColor(21, 21, 24));
  EXPECT_EQ(theme->texto, QColor(250, 249, 248));
}

TEST_F(WindowThemeCommand, LightToDarkSwapsTheVariantColoursAndIcon) {
  ASSERT_TRUE(call(args(false, QJsonArray{245, 243, 240}, QJsonArray{26, 26, 26})));
  // Calls come in a fixed order: the variant, then the caption and text colours as hex names
  // (245,243,240 becomes #f5f3f0), then the icon.
  EXPECT_EQ(frame.calls, (QStringList{"variant:light", "colours:#f5f3f0/#1a1a1a", "icon"}));
  EXPECT_EQ(frame.icon.size(), QSize(24, 24));
  EXPECT_EQ(iconColour(frame.icon), QColor(0x71, 0x66, 0xfa));
  // iconIsWhite follows the last theme applied; a light theme uses the accent icon.
  EXPECT_FALSE(applier.iconIsWhite());

  frame.calls.clear();
  ASSERT_TRUE(call(args(true, QJsonArray{21, 21, 24}, QJsonArray{250, 250, 250})));
  EXPECT_EQ(frame.calls, (QStringList{"variant:dark", "colours:#151518/#fafafa", "icon"}));
  EXPECT_EQ(iconColour(frame.icon), QColor(Qt::white));
  EXPECT_TRUE(applier.iconIsWhite());
}

TEST_F(WindowThemeCommand, RefusalsLeaveTheFrameAsItWas) {
  haveWindow = false;
  auto refused = call(args(true, QJsonArray{1, 2, 3}, QJsonArray{4, 5, 6}));
  ASSERT_FALSE(refused);
  // With no frame, the command fails with a fixed message.
  EXPECT_EQ(refused.error().message, QStringLiteral("current webview is not a WebviewWindow"));

  haveWindow = true;
  frame.handleError = QStringLiteral("identificador nativo da janela indisponível");
  refused = call(args(true, QJsonArray{1, 2, 3}, QJsonArray{4, 5, 6}));
  ASSERT_FALSE(refused);
  // The frame's handle error is passed back word for word.
  EXPECT_EQ(refused.error().message, *frame.handleError);

  frame.handleError.reset();
  refused = call(args(true, QJsonArray{1, 2}, QJsonArray{4, 5, 6}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, QStringLiteral("argumento_invalido"));
  // None of the three refusals touched the frame: a missing window, a missing handle and bad
  // arguments are all caught before any change.
  EXPECT_TRUE(frame.calls.isEmpty());
}

TEST(WindowThemeApplierIcon, AFailedIconBuildKeepsTheOldIcon) {
  // The first PNG cannot be read; the second is blue.
  WindowThemeApplier applier(QByteArray("não é png"), png(Qt::blue));
  RecordingFrame frame;
  // A light theme uses the blue PNG and succeeds; apply returns an empty optional on success.
  ASSERT_FALSE(applier.apply(frame, WindowTheme{false, Qt::white, Qt::black}));
  EXPECT_EQ(iconColour(frame.icon), QColor(Qt::blue));

  // A dark theme needs the unreadable PNG, so apply returns the message and the current icon stays
  // blue.
  const auto error = applier.apply(frame, WindowTheme{true, Qt::black, Qt::white});
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, QStringLiteral("não foi possível montar o ícone da janela"));
  EXPECT_EQ(iconColour(applier.currentIcon()), QColor(Qt::blue));
  // Only the successful apply called setSmallIcon; the failed build left the frame's icon alone.
  EXPECT_EQ(frame.calls.count(QStringLiteral("icon")), 1);
}
