/*
 * Decides whether a combo may be sold for a day at a given instant. It combines the combo's active
 * flag, its global maximum, its sale and use windows (each falling back to the older single
 * window) and a cutoff built from the days in advance and a time of day.
 */
#include "app/sales/addons/combo_sale_rules.h"

namespace velatto::sales {

namespace {

// A window that sets nothing falls back to the older single window of the record.
const DateWindow &effective(const DateWindow &window, const ComboRecord &combo) {
  return window.isEmpty() ? combo.legado : window;
}

QTime cutoffTime(const std::optional<QString> &text) {
  // With no cutoff time, sales run to the end of the cutoff date.
  if (!text) return QTime(23, 59, 59);
  const QStringList parts = text->trimmed().split(u':');
  int hms[3] = {0, 0, 0};
  // Missing parts stay 0 and parts beyond the third are ignored, so "18" reads as 18:00:00.
  for (int i = 0; i < 3 && i < parts.size(); ++i) {
    bool ok = false;
    // "18:00:00.000" keeps the whole seconds.
    const int value = parts.at(i).section(u'.', 0, 0).toInt(&ok);
    if (ok) hms[i] = value;
  }
  const QTime time(hms[0], hms[1], hms[2]);
  // An out-of-range time such as "25:00" is invalid as a whole and becomes midnight.
  return time.isValid() ? time : QTime(0, 0);
}

}  // namespace

std::optional<QDateTime> comboCutoff(const ComboRecord &combo, const QString &day) {
  // A combo with no days in advance and no cutoff time has no cutoff.
  if (combo.diasAntecedenciaVenda <= 0 && !combo.horaCorteVenda) return std::nullopt;
  const QDate date = QDate::fromString(day, Qt::ISODate);
  if (!date.isValid()) return std::nullopt;
  // For example, with 2 days in advance and "18:00", sales for a day close at 18:00 local time two
  // days before it.
  return QDateTime(date.addDays(-combo.diasAntecedenciaVenda), cutoffTime(combo.horaCorteVenda),
                   Qt::LocalTime);
}

bool comboSoldOut(const ComboRecord &combo) {
  return combo.quantidadeMaxima && combo.quantidadeVendida >= *combo.quantidadeMaxima;
}

bool comboSellable(const ComboRecord &combo, const QString &day, const QDateTime &now) {
  if (!combo.ativo || comboSoldOut(combo)) return false;
  // The sale window is checked against today's local date, while the use window is checked against
  // the requested day.
  const QString today = now.toLocalTime().date().toString(Qt::ISODate);
  if (!passesWindow(effective(combo.venda, combo), today)) return false;
  if (!passesWindow(effective(combo.produto, combo), day)) return false;
  const auto cutoff = comboCutoff(combo, day);
  // Sales stay open only strictly before the cutoff instant.
  return !cutoff || now < *cutoff;
}

}  // namespace velatto::sales
