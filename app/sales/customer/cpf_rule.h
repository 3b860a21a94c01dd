#pragma once

#include <QString>

#include <optional>

namespace velatto::sales {

// The digits of a text, at most `max` of them (none: all).
[[nodiscard]] QString digitsOf(const QString &text, qsizetype max = -1);

// The CPF check (modulus 11 check digits): the message of the first rule the text breaks, none
// when it is a valid CPF. Only the digits of the text count.
[[nodiscard]] std::optional<QString> cpfProblem(const QString &text);

// At most 11 digits shown as they arrive: 999.999.999-99.
[[nodiscard]] QString maskCpf(const QString &text);

}  // namespace velatto::sales
