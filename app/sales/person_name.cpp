/*
 * Formats customer names for display. The name is lowercased, and each word gets a capital first
 * letter except the listed Portuguese particles after the first word. When there is no name, the
 * customer's email is shown instead.
 */
#include "app/sales/person_name.h"

#include <QStringList>

namespace velatto::sales {

QString titleCaseName(const QString &name) {
  static const QStringList particles = {QStringLiteral("de"),  QStringLiteral("da"),
                                        QStringLiteral("do"),  QStringLiteral("das"),
                                        QStringLiteral("dos"), QStringLiteral("e")};
  // The split is on single spaces only, so a doubled space leaves an empty word, which is kept and
  // rejoined unchanged. For example, "MARIA DA SILVA" becomes "Maria da Silva".
  QStringList words = name.toLower().split(u' ');
  for (qsizetype i = 0; i < words.size(); ++i) {
    auto &word = words[i];
    // A particle in first position is still capitalised: "de souza" becomes "De Souza".
    if (word.isEmpty() || (i > 0 && particles.contains(word))) continue;
    word[0] = word.at(0).toUpper();
  }
  return words.join(u' ');
}

QString customerDisplayName(const QJsonObject &customer) {
  const auto metadata = customer.value("user_metadata").toObject();
  const QString first = metadata.value("nome").toString().trimmed();
  const QString last = metadata.value("sobrenome").toString().trimmed();
  const QString full = last.isEmpty() ? first : first + u' ' + last;
  // A surname with no first name leaves a leading space, which trim removes: " lima" becomes
  // "Lima". If both parts are blank, the email is returned as it is.
  if (!full.trimmed().isEmpty()) return titleCaseName(full.trimmed());
  return customer.value("email").toString();
}

}  // namespace velatto::sales
