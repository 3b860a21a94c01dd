#pragma once

#include <QDate>
#include <QList>

#include <optional>

namespace velatto::sales {

struct DayRange {
  QDate start;
  QDate end;
  bool operator==(const DayRange &) const = default;
};

// The fluctuation prices of a range are fetched in up to three windows, at most one call each:
// the days before today, today to today + 120 days, and the days after that.
[[nodiscard]] QList<DayRange> fluctuationWindows(const QDate &start, const QDate &end,
                                                 const QDate &today);

// How far ahead fluctuation prices are loaded: the last day with an active availability (today +
// 60 days when there is none), kept between today + 60 and today + 730 days.
[[nodiscard]] QDate fluctuationHorizonEnd(const std::optional<QDate> &lastDay, const QDate &today);

}  // namespace velatto::sales
