#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace velatto::sales {

// The local search over the tenant's full customer list, used when the search function fails: a
// row matches when its name (case and accents ignored) or its e-mail (case ignored) contains the
// text, or, for a text of only digits, dots, blanks and hyphens with at least 3 digits, when its
// CPF's digits contain those digits. The first `limit` matches in list order, as customer records.
[[nodiscard]] QList<QJsonObject> matchCustomers(const QJsonArray &rows, const QString &text,
                                                qsizetype limit = 20);

}  // namespace velatto::sales
