/*
 * Builds the picker's country list once per process and answers searches and lookups over it.
 * buildCountries walks ICU's ISO region codes and keeps those to which libphonenumber gives a
 * calling code. It names them in pt-BR and sorts them with pt-BR collation. countries() caches
 * that list in a function-local static, and indexByCode maps each code to its position in the
 * list. Lookups fall back to a fixed calling code, or to the code itself, when a code is not
 * indexed.
 */
#include "app/sales/customer/countries.h"

#include <QHash>

#include <phonenumbers/phonenumberutil.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace velatto::sales {

namespace {

// Both converters rely on QChar and ICU's UChar being UTF-16 code units, so the buffers are
// reinterpreted without transcoding.
QString fromIcu(const icu::UnicodeString &text) {
  return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString &text) {
  return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()),
                            static_cast<int32_t>(text.size()));
}

QList<Country> buildCountries() {
  const auto *phones = i18n::phonenumbers::PhoneNumberUtil::GetInstance();
  const icu::Locale ptBr("pt", "BR");
  QList<Country> list;
  // getISOCountries returns a null-terminated array of two-letter codes, so the loop stops at the
  // null pointer.
  for (const char *const *code = icu::Locale::getISOCountries(); *code; ++code) {
    const int ddi = phones->GetCountryCodeForRegion(*code);
    // Regions without a numbering plan of their own (Antarctica, Bouvet Island, …) and the
    // exceptional reservations ICU also lists have no calling code to offer.
    if (ddi == 0) continue;
    icu::UnicodeString name;
    // A locale with an empty language and this region yields the country's display name, rendered
    // here in pt-BR.
    icu::Locale("", *code).getDisplayCountry(ptBr, name);
    list.append(Country{QString::fromLatin1(*code), fromIcu(name), ddi});
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(ptBr, status));
  // If the collator cannot be created, the list keeps ICU's code order instead of failing.
  if (U_SUCCESS(status) && collator) {
    std::sort(list.begin(), list.end(), [&](const Country &a, const Country &b) {
      UErrorCode compareStatus = U_ZERO_ERROR;
      return collator->compare(toIcu(a.nome), toIcu(b.nome), compareStatus) == UCOL_LESS;
    });
  }
  return list;
}

const QHash<QString, qsizetype> &indexByCode() {
  // This index is built from countries() on first use, so the first lookup also builds the list.
  // Its keys are ICU's upper-case codes, which is why the lookups upper-case their input.
  static const QHash<QString, qsizetype> index = [] {
    QHash<QString, qsizetype> byCode;
    const auto &all = countries();
    for (qsizetype i = 0; i < all.size(); ++i) byCode.insert(all[i].code, i);
    return byCode;
  }();
  return index;
}

}  // namespace

const QList<Country> &countries() {
  static const QList<Country> list = buildCountries();
  return list;
}

QString foldForSearch(const QString &text) {
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  QString folded;
  folded.reserve(decomposed.size());
  // NFD splits accented letters into a base letter and combining marks, and dropping the
  // non-spacing marks turns "São Tomé" into "sao tome" once lower-cased.
  for (const QChar c : decomposed) {
    if (c.category() != QChar::Mark_NonSpacing) folded += c;
  }
  return folded.toLower();
}

QList<Country> searchCountries(const QString &text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return countries();
  const QString folded = foldForSearch(trimmed);
  QString digits = trimmed;
  if (digits.startsWith(u'+')) digits.remove(0, 1);
  // Only digits after an optional leading plus count as a calling-code search, matched as a
  // prefix: "+35" and "35" both match 351 and 355.
  const bool numeric = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
    return c >= u'0' && c <= u'9';
  });
  QList<Country> found;
  for (const auto &country : countries()) {
    const bool byName = foldForSearch(country.nome).contains(folded);
    const bool byCode = country.code.compare(trimmed, Qt::CaseInsensitive) == 0;
    const bool byDdi = numeric && QString::number(country.ddi).startsWith(digits);
    if (byName || byCode || byDdi) found.append(country);
  }
  return found;
}

int callingCodeOf(const QString &code) {
  const auto it = indexByCode().constFind(code.toUpper());
  return it == indexByCode().constEnd() ? 55 : countries().at(*it).ddi;
}

QString countryName(const QString &code) {
  const auto it = indexByCode().constFind(code.toUpper());
  return it == indexByCode().constEnd() ? code : countries().at(*it).nome;
}

bool isBrazil(const QString &code) {
  return code.isEmpty() || code.compare(QLatin1String("BR"), Qt::CaseInsensitive) == 0;
}

}  // namespace velatto::sales
