#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Money is a decimal number of reais held as a double. This file is the one place that rounds,
// compares, converts and writes it, so every screen and document agrees to the cent.
namespace velatto::sales::money {

// Two amounts closer than this are the same amount.
inline constexpr double kTolerance = 0.009;

// round(value × 100) ÷ 100 with halves upward (towards +∞), like the page's Math.round.
[[nodiscard]] double roundToCents(double reais);

// |a − b| < 0.009.
[[nodiscard]] bool sameAmount(double a, double b);

// Down to the cent below (a split never asks more than its share): floor(value × 100) ÷ 100,
// robust to the binary error of the multiplication (0,3 stays R$ 0,30).
[[nodiscard]] double floorToCents(double reais);

// Whole centavos, as card terminals and the payment-link service take them: round(value × 100).
[[nodiscard]] qint64 toCentavos(double reais);

// pt-BR currency text with a plain blank after the symbol: "R$ 1.234,56", "-R$ 15,50". Rounds the
// exact binary value half away from zero, as the page's Intl formatter does.
[[nodiscard]] QString formatCurrency(double reais);

// The same without trailing zero decimals, as the calendar shows a day's price: "R$ 120",
// "R$ 120,5", "R$ 99,99".
[[nodiscard]] QString formatCurrencyCompact(double reais);

// A number as the page writes it in a text ("10", "12.5"): the shortest form that reads back.
[[nodiscard]] QString formatPlainNumber(double value);

// Reads the longest leading decimal number of a text, the way the page's parseFloat does: leading
// blanks skipped, optional sign, digits with one point, optional exponent, "Infinity". Nothing
// readable gives no value.
[[nodiscard]] std::optional<double> readLeadingNumber(QStringView text);

// An amount typed in a payment field, straight to whole centavos: every character but digits and
// commas is dropped, the first comma is the decimal point, the decimals are read exactly and a
// third one rounds half up ("0,285" is 29 centavos, "1.234,56" is 123456); unreadable is 0.
[[nodiscard]] qint64 typedCentavos(QStringView text);

// An amount typed by the operator: the first comma becomes the decimal point, then the leading
// number is read; unreadable or negative text gives 0.
[[nodiscard]] double readTypedAmount(QStringView text);

}  // namespace velatto::sales::money
