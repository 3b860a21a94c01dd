/*
 * Reads a date window from a row's prefixed columns and checks a day against it. A window is
 * either a list of specific days or an inclusive range whose ends are optional.
 */
#include "app/sales/addons/sale_window.h"

#include <QJsonArray>

namespace velatto::sales {

namespace {

std::optional<QString> dayField(const QJsonObject &row, const QString &key) {
  const QString text = row.value(key).toString().trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text.left(10);
}

}  // namespace

bool passesWindow(const DateWindow &window, const QString &day) {
  // In especificas mode only the listed days pass and the range is ignored. In any other mode a
  // missing end leaves that side open, and the comparisons are plain text on yyyy-MM-dd.
  if (window.modo == u"especificas") return window.datas.contains(day);
  if (window.inicio && day < *window.inicio) return false;
  if (window.fim && day > *window.fim) return false;
  return true;
}

DateWindow dateWindowFromRow(const QJsonObject &row, const QString &prefix) {
  DateWindow window;
  const QString mode = row.value(prefix + QStringLiteral("_modo")).toString().trimmed();
  // An empty mode keeps the DateWindow default.
  if (!mode.isEmpty()) window.modo = mode;
  window.inicio = dayField(row, prefix + QStringLiteral("_inicio"));
  window.fim = dayField(row, prefix + QStringLiteral("_fim"));
  for (const auto &value : row.value(prefix + QStringLiteral("_datas")).toArray()) {
    const QString text = value.toString().trimmed();
    if (!text.isEmpty()) window.datas << text.left(10);
  }
  return window;
}

}  // namespace velatto::sales
