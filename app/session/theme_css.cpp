/*
 * Builds the tenant's theme style text and font settings from a branding configuration. themeStyle
 * parses each of the nine colour fields as an HSL triplet; when one is malformed it falls back to
 * the default and records a ThemeIssue, and it takes a dark_ variant when one is present. block
 * then writes the variables for `:root` and `.dark`, plus derived ring, foreground, gradient and
 * shadow values. themeFonts checks the two family names and builds their variables and a Google
 * Fonts stylesheet address.
 */
#include "app/session/theme_css.h"

#include "app/session/branding_defaults.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace velatto::session {

namespace {

struct Hsl {
  QString hue;
  QString saturation;
  double lightness = 0;
  // The lightness is kept as captured, so text() writes back the digits as received ("50.0" stays
  // "50.0"), while `lightness` serves the arithmetic.
  QString lightnessText;

  [[nodiscard]] QString text() const {
    return hue + u' ' + saturation + u"% "_s + lightnessText + u'%';
  }
};

std::optional<Hsl> parseHsl(const QJsonValue &value) {
  static const QRegularExpression triplet(
      u"^\\s*(-?\\d+(?:\\.\\d+)?)\\s+(\\d+(?:\\.\\d+)?)%\\s+(\\d+(?:\\.\\d+)?)%\\s*$"_s);
  if (!value.isString()) return std::nullopt;
  const auto match = triplet.match(value.toString());
  if (!match.hasMatch()) return std::nullopt;
  return Hsl{match.captured(1), match.captured(2), match.captured(3).toDouble(), match.captured(3)};
}

QString receivedText(const QJsonValue &value) {
  if (value.isString()) return value.toString();
  // A number shows in the issue as QString::number gives it, so 12 becomes "12".
  if (value.isDouble()) return QString::number(value.toDouble());
  if (value.isBool()) return value.toBool() ? u"true"_s : u"false"_s;
  return value.toVariant().toString();
}

struct ThemedColour {
  const char *field;
  const char *variable;
};

// The themed colours, in the order they are written.
constexpr std::array<ThemedColour, 9> kColours{{
    {"cor_primaria", "--primary"},
    {"cor_primaria_light", "--primary-light"},
    {"cor_primaria_dark", "--primary-dark"},
    {"cor_secundaria", "--secondary"},
    {"cor_accent", "--accent"},
    {"cor_success", "--success"},
    {"cor_warning", "--warning"},
    {"cor_destructive", "--destructive"},
    {"cor_info", "--info"},
}};

using Palette = std::array<Hsl, kColours.size()>;
enum Slot { Primary = 0, PrimaryLight = 1, PrimaryDark = 2, Secondary = 3 };

// Writes the nine palette variables in kColours order, then the derived ones, which read the
// primary, primary-dark, primary-light and secondary slots.
QString block(const QString &selector, const Palette &palette) {
  QStringList lines;
  for (std::size_t i = 0; i < kColours.size(); ++i) {
    lines << QString::fromLatin1(kColours[i].variable) + u": "_s + palette[i].text() + u';';
  }
  const QString primary = palette[Primary].text();
  const Hsl &secondary = palette[Secondary];
  // A light secondary (lightness 60 or more) gets near-black text, and a darker one gets
  // near-white text.
  const QString secondaryForeground = secondary.lightness >= 60 ? u"0 0% 10%"_s : u"0 0% 98%"_s;
  // The second gradient stop is ten points lighter, capped at 100: a lightness of 70 gives 80, and
  // 95 gives 100.
  const QString secondaryLighter = secondary.hue + u' ' + secondary.saturation + u"% "_s +
                                   QString::number(std::min(secondary.lightness + 10, 100.0)) +
                                   u'%';
  lines << u"--ring: "_s + primary + u';' << u"--accent-foreground: "_s + primary + u';'
        << u"--secondary-foreground: "_s + secondaryForeground + u';'
        << u"--gradient-primary: linear-gradient(135deg, hsl("_s + primary + u"), hsl("_s +
               palette[PrimaryDark].text() + u"));"_s
        << u"--gradient-hero: linear-gradient(135deg, hsl("_s + primary + u"), hsl("_s +
               palette[PrimaryLight].text() + u"));"_s
        << u"--gradient-secondary: linear-gradient(135deg, hsl("_s + secondary.text() +
               u"), hsl("_s + secondaryLighter + u"));"_s
        << u"--shadow-elegant: 0 10px 40px -10px hsl("_s + primary + u" / 0.2);"_s
        << u"--shadow-hover: 0 20px 60px -15px hsl("_s + primary + u" / 0.3);"_s;
  return selector + u" {\n  "_s + lines.join(u"\n  "_s) + u"\n}\n"_s;
}

// Family names go into a style value and an address: letters, digits, blanks and hyphens only.
std::optional<QString> fontFamily(const QJsonValue &value) {
  // A name passes with at most 80 characters, starting with a letter or digit; simplified() first
  // collapses runs of blanks, so " Open   Sans " passes as "Open Sans".
  static const QRegularExpression safe(u"^[\\p{L}\\p{N}][\\p{L}\\p{N} \\-]{0,79}$"_s);
  if (!value.isString()) return std::nullopt;
  const QString family = value.toString().simplified();
  if (!safe.match(family).hasMatch()) return std::nullopt;
  return family;
}

QString fontVariable(const QString &family) {
  return u"'"_s + family + u"', sans-serif"_s;
}

}  // namespace

QJsonObject ThemeIssue::toJson() const {
  return QJsonObject{{u"field"_s, field},
                     {u"variable"_s, variable},
                     {u"received"_s, received},
                     {u"fallback"_s, fallback}};
}

bool isHslTriplet(const QJsonValue &value) {
  return parseHsl(value).has_value();
}

ThemeStyle themeStyle(const QJsonObject &config) {
  ThemeStyle style;
  Palette light;
  Palette dark;
  for (std::size_t i = 0; i < kColours.size(); ++i) {
    const QString field = QString::fromLatin1(kColours[i].field);
    const QJsonValue fallback = brandingDefaults().value(field);
    const QJsonValue value = config.value(field);
    if (value.isNull() || value.isUndefined()) {
      // A missing or null field takes the default without an issue; the default is expected to
      // parse as a triplet.
      light[i] = *parseHsl(fallback);
    } else if (auto parsed = parseHsl(value)) {
      light[i] = *parsed;
    } else {
      light[i] = *parseHsl(fallback);
      style.issues.append(ThemeIssue{field, QString::fromLatin1(kColours[i].variable),
                                     receivedText(value), fallback.toString()});
    }
    // A dark variant that is missing or malformed falls back to the light value, and no issue is
    // recorded for it.
    dark[i] = parseHsl(config.value(u"dark_"_s + field)).value_or(light[i]);
  }
  style.css = block(u":root"_s, light) + block(u".dark"_s, dark);
  return style;
}

ThemeFonts themeFonts(const QJsonObject &config) {
  ThemeFonts fonts;
  const auto title = fontFamily(config.value("fonte_titulos"_L1));
  const auto body = fontFamily(config.value("fonte_corpo"_L1));
  if (title) fonts.titleVariable = fontVariable(*title);
  if (body) fonts.bodyVariable = fontVariable(*body);

  QStringList families;
  for (const auto &family : {title, body}) {
    // A family used for both titles and body is requested once.
    if (family && !families.contains(*family)) families << *family;
  }
  if (families.isEmpty()) return fonts;
  QStringList params;
  for (const auto &family : families) {
    // Spaces survive percent-encoding and then become '+', so "Open Sans" gives family=Open+Sans.
    const QString name =
        QString::fromLatin1(QUrl::toPercentEncoding(family, " ")).replace(u' ', u'+');
    params << u"family="_s + name + u":wght@300;400;500;600;700"_s;
  }
  fonts.href = u"https://fonts.googleapis.com/css2?"_s + params.join(u'&') + u"&display=swap"_s;
  return fonts;
}

}  // namespace velatto::session
