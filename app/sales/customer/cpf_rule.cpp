/*
 * Validates and formats CPF numbers typed as free text, working only on the digits that digitsOf
 * extracts.
 */
#include "app/sales/customer/cpf_rule.h"

namespace velatto::sales {

namespace {

// 11 minus the remainder of the weighted sum, 0 when that gives 10 or 11.
int checkDigit(const QString &digits, int count) {
  int sum = 0;
  // Weights run from count+1 down to 2: for the first check digit (count 9) digits 0–8 weigh 10 to
  // 2, and for the second (count 10) digits 0–9 weigh 11 to 2.
  for (int i = 0; i < count; ++i) sum += digits.at(i).digitValue() * (count + 1 - i);
  const int digit = 11 - sum % 11;
  // Remainders 0 and 1 give 11 and 10, and both become 0; a remainder of 5 gives 6.
  return digit >= 10 ? 0 : digit;
}

}  // namespace

QString digitsOf(const QString &text, qsizetype max) {
  QString digits;
  for (const QChar c : text) {
    if (max >= 0 && digits.size() >= max) break;
    if (c >= u'0' && c <= u'9') digits += c;
  }
  return digits;
}

std::optional<QString> cpfProblem(const QString &text) {
  const QString digits = digitsOf(text);
  if (digits.isEmpty()) return QStringLiteral("CPF é obrigatório");
  if (digits.size() != 11) return QStringLiteral("CPF deve ter 11 dígitos");
  if (digits.count(digits.at(0)) == digits.size())
    return QStringLiteral("CPF inválido (todos os dígitos são iguais)");
  if (checkDigit(digits, 9) != digits.at(9).digitValue() ||
      checkDigit(digits, 10) != digits.at(10).digitValue())
    return QStringLiteral("CPF inválido (dígitos verificadores incorretos)");
  return std::nullopt;
}

QString maskCpf(const QString &text) {
  const QString d = digitsOf(text, 11);
  // Punctuation appears only once the digits pass each group, so "1234567" shows as "123.456.7".
  if (d.size() <= 3) return d;
  if (d.size() <= 6) return d.left(3) + u'.' + d.mid(3);
  if (d.size() <= 9) return d.left(3) + u'.' + d.mid(3, 3) + u'.' + d.mid(6);
  return d.left(3) + u'.' + d.mid(3, 3) + u'.' + d.mid(6, 3) + u'-' + d.mid(9);
}

}  // namespace velatto::sales
