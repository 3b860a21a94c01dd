#pragma once

#include <QJsonValue>
#include <QString>

namespace velatto::backend {

// Masks a customer's personal data in text that leaves the workstation for the error-reporting
// service: document numbers (CPF, CNPJ, RG and the values of document fields such as a passport),
// e-mail addresses and phone numbers. Letters and digits become '*' and separators stay, so a
// report still shows what kind of value was there ("***.***.***-**") without the value itself.
namespace personal_data {

inline constexpr QChar kMaskChar = QLatin1Char('*');

[[nodiscard]] QString mask(const QString &text);

// Strings anywhere in the value are masked; the values of fields named for personal data (cpf,
// email, telefone, passaporte, ...) are masked whole, whatever their shape.
[[nodiscard]] QJsonValue mask(const QJsonValue &value);

// Field names whose values are masked whole (compared without case).
[[nodiscard]] bool isPersonalField(const QString &name);

}  // namespace personal_data

}  // namespace velatto::backend
