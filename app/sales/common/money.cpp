/*
 * Rounds, compares, formats and parses amounts of reais held as doubles. roundToCents and
 * toCentavos scale by 100 and round with ties towards +∞, while floorToCents nudges by 1e-7 before
 * flooring. formatCurrency rounds on the exact decimal expansion of the double and carries through
 * the digit text by hand. typedCentavos reads digits and commas into whole centavos with integer
 * arithmetic, while readTypedAmount builds on readLeadingNumber, which mimics parseFloat.
 */
#include "app/sales/common/money.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace velatto::sales::money {

namespace {

// Math.round: the nearest integer, ties towards +∞. floor(x + 0.5) would round 0.49999999999999994
// up, so compare the fraction instead.
double roundHalfUp(double value) {
  if (!std::isfinite(value)) return value;
  const double floor = std::floor(value);
  // For -2.5 the floor is -3 and the fraction 0.5, giving -2: ties go up, not away from zero.
  return value - floor >= 0.5 ? floor + 1 : floor;
}

}  // namespace

double roundToCents(double reais) {
  return roundHalfUp(reais * 100) / 100;
}

bool sameAmount(double a, double b) {
  return std::fabs(a - b) < kTolerance;
}

qint64 toCentavos(double reais) {
  return static_cast<qint64>(roundHalfUp(reais * 100));
}

QString formatCurrency(double reais) {
  if (!std::isfinite(reais)) return QStringLiteral("R$ NaN");
  const bool negative = std::signbit(reais);
  // The exact decimal expansion of the double, so the cent is rounded on the true value.
  // to_chars is exact and ignores the process locale (Qt sets it from the environment).
  std::array<char, 400> exact{};
  const auto written = std::to_chars(exact.data(), exact.data() + exact.size(), std::fabs(reais),
                                     std::chars_format::fixed, 60);
  const QString digits = QString::fromLatin1(exact.data(), written.ptr - exact.data());
  const auto point = digits.indexOf(u'.');
  QString whole = digits.left(point);
  QString cents = digits.mid(point + 1, 2);
  // Only the third decimal decides. 2.675 is stored just below 2.675, so its third digit reads 4
  // and it formats as R$ 2,67.
  const bool roundUp = digits.at(point + 3) >= u'5';
  if (roundUp) {
    // Carry through "cents" and then the whole part.
    QString joined = whole + cents;
    int i = joined.size() - 1;
    // Example: whole "99" and cents "99" with a round-up go "9999" → "0000" → "10000", which
    // splits into R$ 100,00.
    while (i >= 0 && joined.at(i) == u'9') {
      joined[i] = u'0';
      --i;
    }
    if (i < 0) {
      joined.prepend(u'1');
    } else {
      joined[i] = QChar(joined.at(i).unicode() + 1);
    }
    whole = joined.left(joined.size() - 2);
    cents = joined.right(2);
  }
  QString grouped;
  for (qsizetype i = 0; i < whole.size(); ++i) {
    // A dot goes before each digit that leaves a multiple of three digits after it: "1234567"
    // becomes "1.234.567".
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += u'.';
    grouped += whole.at(i);
  }
  return (negative ? QStringLiteral("-R$ ") : QStringLiteral("R$ ")) + grouped + u',' + cents;
}

double floorToCents(double reais) {
  // The 1e-7 lifts a product such as 0.29 × 100 = 28.999999999999996 over 29 before flooring, so
  // it stays 0,29.
  return std::floor(reais * 100 + 1e-7) / 100;
}

qint64 typedCentavos(QStringView text) {
  QString kept;
  for (const QChar c : text) {
    if (c.isDigit() || c == u',') kept += c;
  }
  const auto comma = kept.indexOf(u',');
  const QString whole = comma < 0 ? kept : kept.left(comma);
  QString decimals = comma < 0 ? QString() : kept.mid(comma + 1);
  // Reading stops where a number cannot go on: at a second comma.
  if (const auto next = decimals.indexOf(u','); next >= 0) decimals.truncate(next);
  constexpr qint64 kMaxReais = 1'000'000'000;  // beyond any sale: guards the arithmetic
  qint64 reais = 0;
  for (const QChar c : whole) {
    reais = reais * 10 + c.digitValue();
    // Stopping at the cap also keeps the running product far from qint64 overflow, however many
    // digits are typed.
    if (reais > kMaxReais) return kMaxReais * 100;
  }
  qint64 cents = 0;
  for (int i = 0; i < 2; ++i)
    cents = cents * 10 + (i < decimals.size() ? decimals.at(i).digitValue() : 0);
  const bool roundUp = decimals.size() > 2 && decimals.at(2).digitValue() >= 5;
  return reais * 100 + cents + (roundUp ? 1 : 0);
}

QString formatCurrencyCompact(double reais) {
  QString text = formatCurrency(reais);
  if (text.endsWith(QLatin1String(",00"))) return text.chopped(3);
  // "R$ 120,50" loses one zero to become "R$ 120,5". The comma three characters from the end
  // confirms that the trailing zero is the second decimal.
  if (text.endsWith(u'0') && text.at(text.size() - 3) == u',') text.chop(1);
  return text;
}

QString formatPlainNumber(double value) {
  // This also catches -0, which to_chars would write as "-0".
  if (value == 0) return QStringLiteral("0");
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (error != std::errc()) return QString::number(value);
  return QString::fromLatin1(buffer.data(), end - buffer.data());
}

std::optional<double> readLeadingNumber(QStringView text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace()) ++i;
  QByteArray number;
  if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
    number += static_cast<char>(text.at(i).unicode());
    ++i;
  }
  if (text.mid(i).startsWith(u"Infinity")) {
    const double infinity = std::numeric_limits<double>::infinity();
    return number.startsWith('-') ? -infinity : infinity;
  }
  const auto isDigit = [&](qsizetype at) {
    return at < text.size() && text.at(at) >= u'0' && text.at(at) <= u'9';
  };
  bool sawDigit = false;
  while (isDigit(i)) {
    number += static_cast<char>(text.at(i++).unicode());
    sawDigit = true;
  }
  if (i < text.size() && text.at(i) == u'.') {
    qsizetype j = i + 1;
    QByteArray fraction;
    while (isDigit(j)) fraction += static_cast<char>(text.at(j++).unicode());
    // A lone point with no digit on either side reads nothing. "5." keeps 5 and ".5" reads 0.5.
    if (sawDigit || !fraction.isEmpty()) {
      if (!fraction.isEmpty()) number += '.' + fraction;
      sawDigit = sawDigit || !fraction.isEmpty();
      i = j;
    }
  }
  if (!sawDigit) return std::nullopt;
  // An exponent counts only when at least one digit follows it.
  if (i < text.size() && (text.at(i) == u'e' || text.at(i) == u'E')) {
    qsizetype j = i + 1;
    QByteArray exponent = "e";
    if (j < text.size() && (text.at(j) == u'+' || text.at(j) == u'-')) {
      exponent += static_cast<char>(text.at(j++).unicode());
    }
    // "2e" or "2e+" reads as 2, and the dangling exponent is left unread.
    if (isDigit(j)) {
      while (isDigit(j)) exponent += static_cast<char>(text.at(j++).unicode());
      number += exponent;
    }
  }
  const char *begin = number.constData();
  if (*begin == '+') ++begin;
  double value = 0;
  const auto [end, error] = std::from_chars(begin, number.constData() + number.size(), value);
  // Out of range: like parseFloat, too large reads as ±Infinity and too small as 0.
  if (error == std::errc::result_out_of_range) {
    const QByteArray mantissa =
        number.left(number.indexOf('e') < 0 ? number.size() : number.indexOf('e'));
    const QByteArray wholePart =
        mantissa.left(mantissa.indexOf('.') < 0 ? mantissa.size() : mantissa.indexOf('.'));
    // An out-of-range result counts as tiny when the exponent is negative, or when there is no
    // exponent and the whole part is only zeros and a sign.
    const bool tiny =
        number.contains("e-") ||
        (!number.contains('e') &&
         wholePart.count('0') + wholePart.count('-') + wholePart.count('+') == wholePart.size());
    const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    return *begin == '-' ? -magnitude : magnitude;
  }
  if (error != std::errc()) return std::nullopt;
  Q_UNUSED(end);
  return value;
}

double readTypedAmount(QStringView text) {
  QString normalised = text.toString();
  const auto comma = normalised.indexOf(u',');
  // Only the first comma changes: "1.234,56" becomes "1.234.56", which reads as 1.234.
  if (comma >= 0) normalised[comma] = u'.';
  const auto value = readLeadingNumber(normalised);
  if (!value || std::isnan(*value) || *value < 0) return 0;
  return *value;
}

}  // namespace velatto::sales::money
