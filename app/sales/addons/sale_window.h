#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace velatto::sales {

// When something may be sold or used: mode `especificas` lists the days; any other mode (or
// none) is a range whose bounds are each optional. Days are yyyy-MM-dd text.
struct DateWindow {
  std::optional<QString> modo;
  std::optional<QString> inicio;
  std::optional<QString> fim;
  QStringList datas;

  // Nothing set: no mode, no bounds, no days.
  [[nodiscard]] bool isEmpty() const { return !modo && !inicio && !fim && datas.isEmpty(); }
  bool operator==(const DateWindow &) const = default;
};

// The window test: `especificas` passes the listed days only (none when the list is empty); any
// other mode passes the days not before the start and not after the end, compared as text.
[[nodiscard]] bool passesWindow(const DateWindow &window, const QString &day);

// The window stored in `<prefix>_modo`, `<prefix>_inicio`, `<prefix>_fim` and `<prefix>_datas`
// of a row (bounds and days cut to their date part).
[[nodiscard]] DateWindow dateWindowFromRow(const QJsonObject &row, const QString &prefix);

}  // namespace velatto::sales
