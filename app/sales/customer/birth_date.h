#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace velatto::sales {

// A birth date typed as dd/MM/yyyy; none when the text is not a real day in that form.
[[nodiscard]] std::optional<QDate> parseTypedDate(const QString &text);

// Whole years from `birth` to `today` (both local calendar days); 0 for a day in the future.
[[nodiscard]] int ageInYears(const QDate &birth, const QDate &today);

// dd/MM/yyyy built up as digits arrive (at most 8 digits).
[[nodiscard]] QString maskTypedDate(const QString &text);

// yyyy-MM-dd from a typed dd/MM/yyyy; empty when the text does not have three parts.
[[nodiscard]] QString isoFromTypedDate(const QString &text);

}  // namespace velatto::sales
