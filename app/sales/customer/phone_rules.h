#pragma once

#include <QString>

#include <optional>

namespace velatto::sales {

// The phone check of the completion dialog (a Brazilian number with its area code): the message
// of the first rule broken, none when acceptable. Only the digits count.
[[nodiscard]] std::optional<QString> phoneProblem(const QString &text);

// A Brazilian phone as shown while typed: (99) 9999-9999 with ten digits, (99) 99999-9999 with
// eleven, built up as digits arrive.
[[nodiscard]] QString formatPhone(const QString &text);

// The WhatsApp field of the new-customer dialog for a Brazilian customer: (99) 9 9999-9999.
[[nodiscard]] QString maskWhatsapp(const QString &text);

// A number of another country as its own numbering plan writes it while typed (libphonenumber).
[[nodiscard]] QString formatForeignPhone(const QString &digits, const QString &country);

// The WhatsApp check of the new-customer dialog: at least 10 digits for Brazil and 6 for other
// countries, and a length the country's numbering plan allows (libphonenumber).
[[nodiscard]] std::optional<QString> whatsappProblem(const QString &text, const QString &country);

}  // namespace velatto::sales
