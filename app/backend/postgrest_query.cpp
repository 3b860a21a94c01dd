/*
 * Builds PostgREST HTTP requests from TableQuery and RpcCall descriptions and reads their replies
 * back into QueryResult. The builder methods only gather state: params_ keeps the query pairs in
 * the order they were added, and method_, read_, count_, returning_ and body_ decide the verb,
 * headers and body. toRequest turns that state into a URL under /rest/v1/ with Accept and Prefer
 * headers. readReply works out the object-accept choice the same way toRequest does, and
 * readInMode relies on that to tell "no row" apart from an error. Filter values pass through
 * filterText, and in-lists and or-groups quote values so their punctuation stays data.
 */
#include "app/backend/postgrest_query.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace velatto::backend {

namespace {

const QByteArray kObjectAccept = "application/vnd.pgrst.object+json";

QString quoted(const QString &value) {
  QString escaped = value;
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Items of an in-list are quoted when they contain the list's own punctuation.
QString listItem(const QString &value) {
  // A comma, parenthesis, quote or backslash anywhere, or a blank at either end, forces quoting:
  // "Rio, RJ" goes out as "\"Rio, RJ\"", while "abc" stays bare.
  static const QRegularExpression special(QStringLiteral(R"re([,()"\\]|^\s|\s$)re"));
  return special.match(value).hasMatch() ? quoted(value) : value;
}

QString listText(const QStringList &values) {
  QStringList items;
  items.reserve(values.size());
  for (const auto &value : values) items << listItem(value);
  return QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Builds the same kind of kNoSingleRow error the server reports, for when an array reply breaks
// the single-row rule; a status of 0 becomes 406.
BackendError multipleRows(qsizetype rows, int status) {
  BackendError error;
  error.code = BackendError::kNoSingleRow;
  error.message = QStringLiteral("JSON object requested, multiple (or no) rows returned");
  error.details = QStringLiteral(
                      "Results contain %1 rows, application/vnd.pgrst.object+json "
                      "requires 1 row")
                      .arg(rows);
  error.status = status == 0 ? 406 : status;
  return error;
}

// Reads a reply in one of the modes shared by table and function calls.
BackendResult<QueryResult> readInMode(const HttpReply &reply, TableQuery::Read mode,
                                      bool objectAccept, bool wantCount) {
  if (!reply.isSuccess()) {
    auto error = errorFromReply(reply);
    // An at-most-one call sent with the object header: "no row" is null, not an error.
    if (mode == TableQuery::Read::AtMostOne && objectAccept &&
        error.code == BackendError::kNoSingleRow && error.details.contains(QLatin1String("0 rows")))
      return QueryResult{QJsonValue(), std::nullopt, 200};
    return std::unexpected(error);
  }
  auto body = jsonBody(reply);
  if (!body) return std::unexpected(body.error());
  QueryResult result;
  result.status = reply.status;
  // The count is the total after the slash in Content-Range, so "0-24/3573" gives 3573; without
  // the header the count stays empty.
  if (wantCount || mode == TableQuery::Read::CountOnly) {
    if (const auto range = reply.header("content-range"))
      result.count = countFromContentRange(*range);
  }
  switch (mode) {
    case TableQuery::Read::Rows:
    case TableQuery::Read::CountOnly:
      result.data = *body;
      break;
    case TableQuery::Read::ExactlyOne:
    case TableQuery::Read::AtMostOne:
      // An array here means the plain JSON Accept was sent, so the single-row rule is checked
      // locally. Two or more rows, or none in exactly-one mode, give the PGRST116-style error; an
      // empty array in at-most-one mode gives null.
      if (body->isArray()) {
        const auto rows = body->toArray();
        if (rows.size() > 1 || (rows.isEmpty() && mode == TableQuery::Read::ExactlyOne))
          return std::unexpected(multipleRows(rows.size(), 406));
        result.data = rows.isEmpty() ? QJsonValue() : rows.first();
      } else {
        result.data = *body;
      }
      break;
  }
  return result;
}

}  // namespace

// Doubles use 15 significant digits in 'g' form, so 0.1 stays "0.1" and 1e20 becomes "1e+20".
// Date-times are converted to UTC with milliseconds, and integers and other types use
// QVariant::toString.
QString filterText(const QVariant &value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
      return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDate:
      return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
      return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    default:
      return value.toString();
  }
}

// Each condition is written as column.op."value", so a comma or parenthesis in the value cannot
// split the group: add("nome", "ilike", "*a,b*") gives nome.ilike."*a,b*".
OrGroup &OrGroup::add(const QString &column, const char *op, const QVariant &value) {
  parts_ << column + QLatin1Char('.') + QLatin1String(op) + QLatin1Char('.') +
                quoted(filterText(value));
  return *this;
}

// A double quote toggles the inside-quotes state, so blanks are dropped only outside quotes: nome,
// "a b" becomes nome,"a b". An all-blank list becomes *, and setParam replaces any earlier select.
TableQuery &TableQuery::select(const QString &columns) {
  QString cleaned;
  bool inQuotes = false;
  for (const QChar c : columns) {
    if (c.isSpace() && !inQuotes) continue;
    if (c == QLatin1Char('"')) inQuotes = !inQuotes;
    cleaned += c;
  }
  setParam(QStringLiteral("select"), cleaned.isEmpty() ? QStringLiteral("*") : cleaned);
  return *this;
}

TableQuery &TableQuery::exactlyOne() {
  read_ = Read::ExactlyOne;
  return *this;
}

TableQuery &TableQuery::atMostOne() {
  read_ = Read::AtMostOne;
  return *this;
}

// HEAD returns no rows, so only the Content-Range total is read, and count_ makes toRequest add
// count=exact.
TableQuery &TableQuery::countOnly() {
  read_ = Read::CountOnly;
  method_ = "HEAD";
  count_ = true;
  return *this;
}

TableQuery &TableQuery::withCount() {
  count_ = true;
  return *this;
}

// Plain filter values are not quoted: eq("id", 5) gives id=eq.5. Because raw always appends, two
// filters on one column become two pairs.
TableQuery &TableQuery::filter(const QString &column, const char *op, const QVariant &value) {
  return raw(column, QLatin1String(op) + QLatin1Char('.') + filterText(value));
}

TableQuery &TableQuery::raw(const QString &key, const QString &value) {
  params_.append({key, value});
  return *this;
}

TableQuery &TableQuery::in(const QString &column, const QStringList &values) {
  return raw(column, QStringLiteral("in.") + listText(values));
}

TableQuery &TableQuery::notIn(const QString &column, const QStringList &values) {
  return raw(column, QStringLiteral("not.in.") + listText(values));
}

TableQuery &TableQuery::negate(const QString &column, const char *op, const QVariant &value) {
  return raw(column,
             QStringLiteral("not.") + QLatin1String(op) + QLatin1Char('.') + filterText(value));
}

// An empty group is skipped rather than sent as or=().
TableQuery &TableQuery::anyOf(const OrGroup &group) {
  if (group.isEmpty()) return *this;
  return raw(QStringLiteral("or"), group.text());
}

// Later calls extend the first order pair, so order("a").order("b", false) gives
// order=a.asc,b.desc and call order sets the priority.
TableQuery &TableQuery::order(const QString &column, bool ascending) {
  const QString term = column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
  for (auto &[key, value] : params_) {
    if (key == QLatin1String("order")) {
      value += QLatin1Char(',') + term;
      return *this;
    }
  }
  return raw(QStringLiteral("order"), term);
}

// limit_ is kept for limitValue, and setParam replaces any earlier limit pair.
TableQuery &TableQuery::limit(qint64 count) {
  limit_ = count;
  setParam(QStringLiteral("limit"), QString::number(count));
  return *this;
}

// Both ends are inclusive: range(10, 19) sets offset=10 and limit=10.
TableQuery &TableQuery::range(qint64 from, qint64 to) {
  setParam(QStringLiteral("offset"), QString::number(from));
  return limit(to - from + 1);
}

TableQuery &TableQuery::insert(const QJsonValue &rowOrRows, bool returning) {
  method_ = "POST";
  returning_ = returning;
  body_ = compactJson(rowOrRows);
  return *this;
}

TableQuery &TableQuery::update(const QJsonObject &values, bool returning) {
  method_ = "PATCH";
  returning_ = returning;
  body_ = QJsonDocument(values).toJson(QJsonDocument::Compact);
  return *this;
}

// The body is cleared so the DELETE carries no body left over from an earlier insert or update.
TableQuery &TableQuery::remove(bool returning) {
  method_ = "DELETE";
  returning_ = returning;
  body_.clear();
  return *this;
}

// The first pair with the same key is overwritten in place and keeps its position; otherwise the
// pair is appended.
void TableQuery::setParam(const QString &key, const QString &value) {
  for (auto &[existingKey, existingValue] : params_) {
    if (existingKey == key) {
      existingValue = value;
      return;
    }
  }
  params_.append({key, value});
}

// For example, ilike.*São* is encoded as ilike.*S%C3%A3o*, and a blank becomes %20.
QByteArray TableQuery::encodeQuery(const QList<std::pair<QString, QString>> &params) {
  // Unreserved characters plus the punctuation of PostgREST's grammar stay readable; everything
  // else (blanks, quotes, '+', '&', '=', '#', '%', non-ASCII) is percent-encoded.
  static const QByteArray keep = ",().:*!";
  QByteArray out;
  for (const auto &[key, value] : params) {
    if (!out.isEmpty()) out += '&';
    out += key.toUtf8().toPercentEncoding(keep) + '=' + value.toUtf8().toPercentEncoding(keep);
  }
  return out;
}

HttpRequest TableQuery::toRequest(const QString &baseUrl) const {
  HttpRequest request;
  request.method = method_;
  // params_ is copied, so adding select=* below leaves the query unchanged. A read without a
  // select gets select=* as its first pair.
  auto params = params_;
  const bool isRead = method_ == "GET" || method_ == "HEAD";
  if (isRead && std::none_of(params.begin(), params.end(),
                             [](const auto &p) { return p.first == QLatin1String("select"); }))
    params.prepend({QStringLiteral("select"), QStringLiteral("*")});
  QByteArray url = baseUrl.toUtf8() + "/rest/v1/" + table_.toUtf8().toPercentEncoding();
  const auto query = encodeQuery(params);
  if (!query.isEmpty()) url += '?' + query;
  request.url = QUrl::fromEncoded(url, QUrl::StrictMode);

  // An exactly-one call always asks for a single object. An at-most-one call asks for one only on
  // writes. An at-most-one GET receives a plain array and is checked in readInMode, so no rows
  // gives null without an error round trip.
  const bool objectAccept =
      read_ == Read::ExactlyOne || (read_ == Read::AtMostOne && method_ != "GET");
  request.setHeader("Accept", objectAccept ? kObjectAccept : QByteArray("application/json"));
  request.setHeader("Content-Type", "application/json");
  QByteArrayList prefer;
  // Writes always say whether rows come back, and a count request is joined on, giving for example
  // "return=minimal,count=exact". A read without a count sends no Prefer header.
  if (!isRead) prefer << (returning_ ? "return=representation" : "return=minimal");
  if (count_) prefer << "count=exact";
  if (!prefer.isEmpty()) request.setHeader("Prefer", prefer.join(','));
  request.body = body_;
  return request;
}

BackendResult<QueryResult> TableQuery::readReply(const HttpReply &reply) const {
  // Recomputed exactly as in toRequest, so the reply is read the same way the request was sent.
  const bool objectAccept =
      read_ == Read::ExactlyOne || (read_ == Read::AtMostOne && method_ != "GET");
  return readInMode(reply, read_, objectAccept, count_);
}

RpcCall &RpcCall::range(qint64 from, qint64 to) {
  range_ = std::make_pair(from, to);
  return *this;
}

// Every function call is a POST with its parameters as the JSON body. range(0, 49) adds
// ?offset=0&limit=50, and any mode other than Rows asks for a single object.
HttpRequest RpcCall::toRequest(const QString &baseUrl) const {
  HttpRequest request;
  request.method = "POST";
  QByteArray url = baseUrl.toUtf8() + "/rest/v1/rpc/" + function_.toUtf8().toPercentEncoding();
  if (range_) {
    url +=
        '?' + TableQuery::encodeQuery(
                  {{QStringLiteral("offset"), QString::number(range_->first)},
                   {QStringLiteral("limit"), QString::number(range_->second - range_->first + 1)}});
  }
  request.url = QUrl::fromEncoded(url, QUrl::StrictMode);
  const bool objectAccept = read_ != TableQuery::Read::Rows;
  request.setHeader("Accept", objectAccept ? kObjectAccept : QByteArray("application/json"));
  request.setHeader("Content-Type", "application/json");
  request.body = QJsonDocument(params_).toJson(QJsonDocument::Compact);
  return request;
}

BackendResult<QueryResult> RpcCall::readReply(const HttpReply &reply) const {
  // Functions never request a count, so count stays empty.
  return readInMode(reply, read_, read_ != TableQuery::Read::Rows, false);
}

std::optional<qint64> countFromContentRange(const QByteArray &header) {
  const auto slash = header.lastIndexOf('/');
  if (slash < 0) return std::nullopt;
  bool ok = false;
  const auto total = header.mid(slash + 1).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return total;
}

}  // namespace velatto::backend
