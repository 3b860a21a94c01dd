#pragma once

#include <QJsonObject>
#include <QString>

namespace velatto::sales {

// A person's name as the screens show it: lower-cased, each word capitalised except the
// particles "de", "da", "do", "das", "dos" and "e" when they are not the first word.
[[nodiscard]] QString titleCaseName(const QString &name);

// The name of a customer record (first name and surname, title case), else its e-mail.
[[nodiscard]] QString customerDisplayName(const QJsonObject &customer);

// A CPF as 999.999.999-99 (other texts as they are).
[[nodiscard]] QString formatCpf(const QString &cpf);

}  // namespace velatto::sales
