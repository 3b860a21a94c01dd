#pragma once

#include <QList>
#include <QString>

namespace velatto::sales {

// A country of the country picker: its ISO 3166-1 code, its pt-BR name and its E.164 calling
// code.
struct Country {
  QString code;
  QString nome;
  int ddi = 0;
};

// Every ISO 3166-1 region that has a calling code of its own: the region list and the pt-BR
// names from ICU, the calling codes from libphonenumber, sorted by name with pt-BR collation.
[[nodiscard]] const QList<Country> &countries();

// The countries whose name (case and accents ignored), code or calling code ("+351", "351")
// matches the search text; all of them for a blank text.
[[nodiscard]] QList<Country> searchCountries(const QString &text);

// The calling code of a country code; 55 for an unknown code.
[[nodiscard]] int callingCodeOf(const QString &code);
// The pt-BR name of a country code; the code itself when unknown.
[[nodiscard]] QString countryName(const QString &code);
// True for an empty code and BR.
[[nodiscard]] bool isBrazil(const QString &code);

// Lower case without diacritics, for matching typed text against names.
[[nodiscard]] QString foldForSearch(const QString &text);

}  // namespace velatto::sales
