#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace velatto::sales {

// The customer record a sale keeps (`cliente`): `id`, `email` and `user_metadata` with the
// customer's data. These helpers build and read it.

// From a row of the search, the full list or the duplicate finder: `nome` else `nome_completo`,
// `telefone` else `whatsapp`, absent text as empty text, except `tipo_documento`, `documento` and
// `pais`, which stay absent.
[[nodiscard]] QJsonObject customerFromRow(const QJsonObject &row);

// A text of the record's `user_metadata` (empty when absent or not text).
[[nodiscard]] QString customerField(const QJsonObject &customer, const QString &key);
// Whether the record holds a passport or another foreign document instead of a CPF.
[[nodiscard]] bool hasForeignDocument(const QJsonObject &customer);
[[nodiscard]] bool isBrazilianCustomer(const QJsonObject &customer);

// The keys of the data a payment link needs that the record lacks, in the order they are checked:
// nome, email, cpf, documento, telefone, cep, rua, cidade, estado.
[[nodiscard]] QStringList missingLinkData(const QJsonObject &customer);
// Its label in the completion dialog ("Nome", "Email", "CPF", …).
[[nodiscard]] QString linkDataLabel(const QString &key);

// The label of a person's role beside a found person who is not a customer.
[[nodiscard]] QString roleLabel(const QString &role);

// A customer as a list shows it: id, name in title case, e-mail and the formatted CPF (or null).
[[nodiscard]] QJsonObject customerListEntry(const QJsonObject &customer);

}  // namespace velatto::sales
