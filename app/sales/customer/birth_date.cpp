/*
 * Handles birth dates typed as dd/MM/yyyy: it masks the digits as they arrive, parses them to a
 * QDate, converts them to ISO text and counts whole years of age.
 */
#include "app/sales/customer/birth_date.h"

#include "app/sales/customer/cpf_rule.h"

#include <QRegularExpression>

namespace velatto::sales {

std::optional<QDate> parseTypedDate(const QString &text) {
  static const QRegularExpression form(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})$"));
  const auto match = form.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  // QDate rejects impossible days, so 31/02/2024 gives no value.
  const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
  if (!date.isValid()) return std::nullopt;
  return date;
}

int ageInYears(const QDate &birth, const QDate &today) {
  if (!birth.isValid() || !today.isValid() || birth > today) return 0;
  int years = today.year() - birth.year();
  // For someone born on 15 March 2000, on 14 March 2024 the count is 24 − 1 = 23.
  if (today.month() < birth.month() ||
      (today.month() == birth.month() && today.day() < birth.day()))
    --years;
  return years;
}

QString maskTypedDate(const QString &text) {
  const QString d = digitsOf(text, 8);
  if (d.size() <= 2) return d;
  if (d.size() <= 4) return d.left(2) + u'/' + d.mid(2);
  return d.left(2) + u'/' + d.mid(2, 2) + u'/' + d.mid(4);
}

QString isoFromTypedDate(const QString &text) {
  const QStringList parts = text.trimmed().split(u'/');
  // The parts are not validated: "1/2/2024" becomes "2024-02-01".
  if (parts.size() != 3) return {};
  return parts[2] + u'-' + parts[1].rightJustified(2, u'0') + u'-' +
         parts[0].rightJustified(2, u'0');
}

}  // namespace velatto::sales
