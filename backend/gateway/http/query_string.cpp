/*
 * Splits a raw query on '&' into pairs, in order, skipping empty pieces such as the gap in
 * "a=1&&b=2". Only the first '=' separates key from value, so "a=b=c" gives key "a" with value
 * "b=c", and a bare "flag" gives an empty value.
 */
#include "gateway/http/query_string.h"

namespace velatto::backend {

namespace {

QString decodeComponent(QByteArray component) {
  // The '+' is replaced before percent decoding, so "%2B" still decodes to a literal plus rather
  // than a blank.
  component.replace('+', ' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(component));
}

}  // namespace

QList<std::pair<QString, QString>> decodeQueryString(const QByteArray &rawQuery) {
  QList<std::pair<QString, QString>> items;
  for (const QByteArray &pair : rawQuery.split('&')) {
    if (pair.isEmpty()) continue;
    const qsizetype equals = pair.indexOf('=');
    if (equals < 0) {
      items.append({decodeComponent(pair), QString()});
    } else {
      items.append({decodeComponent(pair.left(equals)), decodeComponent(pair.mid(equals + 1))});
    }
  }
  return items;
}

}  // namespace velatto::backend
