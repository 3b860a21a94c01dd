#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace velatto::backend {

// Decodes an application/x-www-form-urlencoded query the way the hosted gateway does: pairs in
// order, `+` as a blank, percent escapes as UTF-8. Repeated keys stay repeated (two filters on
// one column are common: data=gte.X&data=lt.Y).
QList<std::pair<QString, QString>> decodeQueryString(const QByteArray &rawQuery);

}  // namespace velatto::backend
