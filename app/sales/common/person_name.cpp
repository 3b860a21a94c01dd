/*
 * Formats people's names and CPFs for display. titleCaseName lowercases a name and capitalises its
 * words around the particles, and formatCpf punctuates exactly eleven digits. customerDisplayName
 * builds a name from a customer record's metadata, falling back to its e-mail.
 */
#include "app/sales/common/person_name.h"

#include <QStringList>

namespace velatto::sales {

QString titleCaseName(const QString &name) {
  static const QStringList particles = {QStringLiteral("de"),  QStringLiteral("da"),
                                        QStringLiteral("do"),  QStringLiteral("das"),
                                        QStringLiteral("dos"), QStringLiteral("e")};
  // Splitting on single blanks keeps runs of blanks as empty words, so the join brings the spacing
  // back unchanged.
  QStringList words = name.toLower().split(u' ');
  for (qsizetype i = 0; i < words.size(); ++i) {
    auto &word = words[i];
    if (word.isEmpty() || (i > 0 && particles.contains(word))) continue;
    word[0] = word.at(0).toUpper();
  }
  return words.join(u' ');
}

QString formatCpf(const QString &cpf) {
  QString digits;
  for (const QChar c : cpf) {
    if (c.isDigit()) digits += c;
  }
  // Any other count of digits returns the input untouched, punctuation included.
  if (digits.size() != 11) return cpf;
  return digits.left(3) + u'.' + digits.mid(3, 3) + u'.' + digits.mid(6, 3) + u'-' + digits.mid(9);
}

QString customerDisplayName(const QJsonObject &customer) {
  const auto metadata = customer.value("user_metadata").toObject();
  const QString first = metadata.value("nome").toString().trimmed();
  const QString last = metadata.value("sobrenome").toString().trimmed();
  const QString full = last.isEmpty() ? first : first + u' ' + last;
  if (!full.trimmed().isEmpty()) return titleCaseName(full.trimmed());
  return customer.value("email").toString();
}

}  // namespace velatto::sales
