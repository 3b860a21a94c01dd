/*
 * Splits a date range into at most three windows around today, and bounds how far ahead
 * fluctuation prices are read.
 */
#include "app/sales/catalogue/price_windows.h"

#include <algorithm>

namespace velatto::sales {

namespace {

constexpr int kNearDays = 120;
constexpr int kHorizonMinDays = 60;
constexpr int kHorizonMaxDays = 730;

}  // namespace

QList<DayRange> fluctuationWindows(const QDate &start, const QDate &end, const QDate &today) {
  QList<DayRange> windows;
  const QDate nearEnd = today.addDays(kNearDays);
  // Example: today is the 10th and the range runs from the 1st to the 20th: this gives the 1st to
  // the 9th, and the middle window below gives the 10th to the 20th.
  if (start < today) windows.append({start, end > today ? today.addDays(-1) : end});
  const QDate middleStart = std::max(start, today);
  const QDate middleEnd = std::min(end, nearEnd);
  if (middleStart <= middleEnd) windows.append({middleStart, middleEnd});
  // Starts the day after nearEnd so the middle and far windows never overlap.
  if (end > nearEnd) windows.append({nearEnd.addDays(1), end});
  return windows;
}

QDate fluctuationHorizonEnd(const std::optional<QDate> &lastDay, const QDate &today) {
  const QDate last = lastDay.value_or(today.addDays(kHorizonMinDays));
  // A last day earlier than today + 60 is raised to it.
  return std::clamp(last, today.addDays(kHorizonMinDays), today.addDays(kHorizonMaxDays));
}

}  // namespace velatto::sales
