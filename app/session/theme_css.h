#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace velatto::session {

// A branding colour that was not an HSL triplet and was replaced by the default.
struct ThemeIssue {
  QString field;     // `cor_primaria`
  QString variable;  // `--primary`
  QString received;  // the value as it came
  QString fallback;  // the default used instead

  [[nodiscard]] QJsonObject toJson() const;
  [[nodiscard]] bool operator==(const ThemeIssue &) const = default;
};

// The tenant's theme variables: the text of the style element `tenant-theme-vars` (light values
// on `:root`, dark on `.dark`, derived variables included) and the colours it had to replace.
struct ThemeStyle {
  static inline const QString kElementId = QStringLiteral("tenant-theme-vars");
  QString css;
  QList<ThemeIssue> issues;
};

// The branding's fonts: the values of `--font-titulo` / `--font-corpo` (none: remove the
// property) and the address of the style-sheet link `tenant-google-fonts` (none: no link).
struct ThemeFonts {
  static inline const QString kLinkId = QStringLiteral("tenant-google-fonts");
  std::optional<QString> titleVariable;
  std::optional<QString> bodyVariable;
  std::optional<QString> href;
};

// "hue saturation% lightness%": hue may be negative or decimal, saturation and lightness decimal.
[[nodiscard]] bool isHslTriplet(const QJsonValue &value);

// For a branding configuration merged over the defaults.
[[nodiscard]] ThemeStyle themeStyle(const QJsonObject &config);
[[nodiscard]] ThemeFonts themeFonts(const QJsonObject &config);

}  // namespace velatto::session
