/*
 * Filters an already-loaded customer list against one search text in a single pass and turns each
 * hit into a customer record with customerFromRow. It makes no backend call.
 */
#include "app/sales/customer/customer_matching.h"

#include "app/sales/customer/countries.h"
#include "app/sales/customer/cpf_rule.h"
#include "app/sales/customer/customer_record.h"

#include <QRegularExpression>

namespace velatto::sales {

QList<QJsonObject> matchCustomers(const QJsonArray &rows, const QString &text, qsizetype limit) {
  const QString term = text.trimmed();
  const QString folded = foldForSearch(term);
  const QString lower = term.toLower();
  static const QRegularExpression digitsShape(QStringLiteral("^[0-9.\\s-]+$"));
  const QString digits = digitsOf(term);
  // CPF matching is tried only for a digit-shaped text with at least 3 digits, so "12.3" qualifies
  // while "12" or "ab123" do not.
  const bool byCpf = digitsShape.match(term).hasMatch() && digits.size() >= 3;

  QList<QJsonObject> found;
  for (const auto &value : rows) {
    // Checked before each row, so a limit of 0 returns an empty list.
    if (found.size() >= limit) break;
    const auto row = value.toObject();
    // Rows without an id are skipped and never count toward the limit.
    if (row.value("id").toString().isEmpty()) continue;
    QString name = row.value("nome").toString();
    if (name.isEmpty()) name = row.value("nome_completo").toString();
    // A blank text folds to empty text, which every name contains, so it matches every row that
    // has an id.
    const bool matches = foldForSearch(name).contains(folded) ||
                         row.value("email").toString().toLower().contains(lower) ||
                         (byCpf && digitsOf(row.value("cpf").toString()).contains(digits));
    if (matches) found.append(customerFromRow(row));
  }
  return found;
}

}  // namespace velatto::sales
