/*
 * Checks and formats phone numbers in two ways: fixed Brazilian rules and digit masks for numbers
 * with an area code, and libphonenumber for the numbering plans of other countries. Every public
 * function first reduces its input to digits with digitsOf, so spaces, brackets and dashes the
 * operator types never count. whatsappProblem joins a plain digit-count range with possibleLength,
 * which parses the digits against the chosen country's plan.
 */
#include "app/sales/customer/phone_rules.h"

#include "app/sales/customer/countries.h"
#include "app/sales/customer/cpf_rule.h"

#include <phonenumbers/asyoutypeformatter.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <memory>

namespace velatto::sales {

namespace {

using i18n::phonenumbers::PhoneNumberUtil;

// Whether the national number (digits) has a length the country's plan allows.
bool possibleLength(const QString &digits, const QString &country) {
  const auto *util = PhoneNumberUtil::GetInstance();
  i18n::phonenumbers::PhoneNumber number;
  // The region code is upper-cased before parsing, and digits that do not parse for that region
  // count as an impossible length.
  if (util->Parse(digits.toStdString(), country.toUpper().toStdString(), &number) !=
      PhoneNumberUtil::NO_PARSING_ERROR)
    return false;
  // IS_POSSIBLE_LOCAL_ONLY is accepted too, so numbers the plan allows only within their own area
  // pass. Every other reason rejects the number.
  switch (util->IsPossibleNumberWithReason(number)) {
    case PhoneNumberUtil::IS_POSSIBLE:
    case PhoneNumberUtil::IS_POSSIBLE_LOCAL_ONLY:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<QString> phoneProblem(const QString &text) {
  const QString digits = digitsOf(text);
  if (digits.isEmpty()) return QStringLiteral("Telefone é obrigatório");
  // For example, "(11) 98765-4321" has the 11 digits 11987654321, area 11 and a 9 after it, so it
  // passes. A 10-digit landline skips the rule about the 9.
  if (digits.size() < 10)
    return QStringLiteral("Telefone deve ter pelo menos 10 dígitos (com DDD)");
  if (digits.size() > 11) return QStringLiteral("Telefone deve ter no máximo 11 dígitos");
  // The first two characters are always digits here, so toInt cannot fail. An area starting with
  // 0, such as 01, gives 1 and is rejected.
  const int area = digits.left(2).toInt();
  if (area < 11 || area > 99) return QStringLiteral("DDD inválido (deve estar entre 11 e 99)");
  if (digits.size() == 11 && digits.at(2) != u'9')
    return QStringLiteral("Celular deve começar com 9 após o DDD");
  return std::nullopt;
}

QString formatPhone(const QString &text) {
  const QString d = digitsOf(text, 11);
  // The mask grows with the digits: "1198765" becomes "(11) 9876-5". With 11 digits the split is
  // 5+4, as in "(11) 98765-4321".
  if (d.size() <= 2) return d;
  const QString area = u'(' + d.left(2) + QStringLiteral(") ");
  if (d.size() <= 6) return area + d.mid(2);
  if (d.size() <= 10) return area + d.mid(2, 4) + u'-' + d.mid(6);
  return area + d.mid(2, 5) + u'-' + d.mid(7);
}

QString maskWhatsapp(const QString &text) {
  const QString d = digitsOf(text, 11);
  if (d.size() <= 2) return d;
  const QString area = u'(' + d.left(2) + QStringLiteral(") ");
  // From 8 digits on, the third digit stands alone. "11987654" becomes "(11) 9 8765-4".
  if (d.size() <= 7) return area + d.mid(2);
  return area + d.at(2) + u' ' + d.mid(3, 4) + u'-' + d.mid(7);
}

QString formatForeignPhone(const QString &digits, const QString &country) {
  const QString only = digitsOf(digits, 17);
  // GetAsYouTypeFormatter hands back a new formatter for the caller to delete. The unique_ptr
  // frees it on every return.
  std::unique_ptr<i18n::phonenumbers::AsYouTypeFormatter> formatter(
      PhoneNumberUtil::GetInstance()->GetAsYouTypeFormatter(country.toUpper().toStdString()));
  std::string shown;
  // Each digit is fed in turn, and `shown` is overwritten with the whole formatted text so far.
  // After the last digit it holds the complete number.
  for (const QChar c : only) formatter->InputDigit(static_cast<char>(c.toLatin1()), &shown);
  return QString::fromStdString(shown);
}

std::optional<QString> whatsappProblem(const QString &text, const QString &country) {
  if (text.trimmed().isEmpty()) return QStringLiteral("WhatsApp é obrigatório");
  const QString digits = digitsOf(text);
  const qsizetype minimum = isBrazil(country) ? 10 : 6;
  // A Brazilian customer is always checked against "BR", whatever form of the code isBrazil
  // accepted.
  if (digits.size() < minimum || digits.size() > 17 ||
      !possibleLength(digits, isBrazil(country) ? QStringLiteral("BR") : country))
    return QStringLiteral("WhatsApp inválido");
  return std::nullopt;
}

}  // namespace velatto::sales
