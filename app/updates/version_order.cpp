#include "app/updates/version_order.h"

#include <QStringList>

#include <optional>

namespace velatto::updates {

namespace {

// A component is a number when it is a non-empty run of decimal digits.
std::optional<quint64> component(const QStringList &parts, int index) {
  if (index >= parts.size()) return std::nullopt;
  const QString &text = parts.at(index);
  if (text.isEmpty() || text.size() > 18) return std::nullopt;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  return text.toULongLong();
}

}  // namespace

bool versionIsLower(const QString &a, const QString &b) {
  const QStringList left = a.split(u'.');
  const QStringList right = b.split(u'.');
  for (int i = 0; i < 3; ++i) {
    const auto x = component(left, i);
    const auto y = component(right, i);
    if (!x || !y) continue;
    if (*x < *y) return true;
    if (*x > *y) return false;
  }
  return false;
}

}  // namespace velatto::updates
