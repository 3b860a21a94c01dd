#pragma once

#include "app/backend/backend_error.h"
#include "app/backend/http_message.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

namespace velatto::backend {

// A value as it goes into a filter: text as is, booleans as true/false, numbers in plain
// notation, dates as yyyy-MM-dd, instants as ISO-8601 UTC.
QString filterText(const QVariant &value);

// An or-group of conditions, "or=(a.eq.x,b.eq.y)". Values are always quoted, so text typed by an
// operator can never add conditions of its own.
class OrGroup {
 public:
  OrGroup &eq(const QString &column, const QVariant &value) { return add(column, "eq", value); }
  OrGroup &ilike(const QString &column, const QVariant &pattern) {
    return add(column, "ilike", pattern);
  }
  OrGroup &add(const QString &column, const char *op, const QVariant &value);
  [[nodiscard]] QString text() const {
    return QLatin1Char('(') + parts_.join(QLatin1Char(',')) + QLatin1Char(')');
  }
  [[nodiscard]] bool isEmpty() const { return parts_.isEmpty(); }

 private:
  QStringList parts_;
};

// What a successful table or function call gives back.
struct QueryResult {
  QJsonValue data;              // rows, one row, null, or the function's value
  std::optional<qint64> count;  // exact count, when one was asked for
  int status = 0;
};

// One PostgREST call on a table: the select list with embeds, filters, order, limit and range,
// the read mode (rows, exactly one, at most one, count only) or a write (insert, update, delete).
// It only describes the call; a backend client sends it.
class TableQuery {
 public:
  enum class Read { Rows, ExactlyOne, AtMostOne, CountOnly };

  explicit TableQuery(QString table) : table_(std::move(table)) {}
  static TableQuery from(QString table) { return TableQuery(std::move(table)); }

  // Reads. Blanks outside quotes are dropped from the select list, as the client library does.
  TableQuery &select(const QString &columns = QStringLiteral("*"));
  TableQuery &exactlyOne();  // PGRST116 when no row (or several) match
  TableQuery &atMostOne();   // null when no row matches, PGRST116 when several do
  TableQuery &countOnly();   // an exact count without rows
  TableQuery &withCount();   // rows plus the exact count

  // Filters; a column may name an embedded table's column ("tipos_ingresso.ativo").
  TableQuery &eq(const QString &column, const QVariant &value) {
    return filter(column, "eq", value);
  }
  TableQuery &neq(const QString &column, const QVariant &value) {
    return filter(column, "neq", value);
  }
  TableQuery &gt(const QString &column, const QVariant &value) {
    return filter(column, "gt", value);
  }
  TableQuery &gte(const QString &column, const QVariant &value) {
    return filter(column, "gte", value);
  }
  TableQuery &lt(const QString &column, const QVariant &value) {
    return filter(column, "lt", value);
  }
  TableQuery &lte(const QString &column, const QVariant &value) {
    return filter(column, "lte", value);
  }
  // Case-insensitive pattern with * wildcards.
  TableQuery &ilike(const QString &column, const QString &pattern) {
    return filter(column, "ilike", pattern);
  }
  // Null and boolean tests: is.null, is.true, is.false.
  TableQuery &isNull(const QString &column) { return raw(column, QStringLiteral("is.null")); }
  TableQuery &notNull(const QString &column) { return raw(column, QStringLiteral("not.is.null")); }
  TableQuery &in(const QString &column, const QStringList &values);
  TableQuery &notIn(const QString &column, const QStringList &values);
  // Negation of any operator: not.<op>.<value>.
  TableQuery &negate(const QString &column, const char *op, const QVariant &value);
  TableQuery &anyOf(const OrGroup &group);

  TableQuery &order(const QString &column, bool ascending = true);
  TableQuery &limit(qint64 count);
  // Rows from..to, both inclusive, counted from 0.
  TableQuery &range(qint64 from, qint64 to);

  // Writes. Inserting an array inserts several rows in one call, in the order given.
  TableQuery &insert(const QJsonValue &rowOrRows, bool returning = false);
  TableQuery &update(const QJsonObject &values, bool returning = false);
  TableQuery &remove(bool returning = false);

  [[nodiscard]] const QString &table() const { return table_; }
  [[nodiscard]] Read readMode() const { return read_; }
  [[nodiscard]] std::optional<qint64> limitValue() const { return limit_; }
  [[nodiscard]] const QList<std::pair<QString, QString>> &parameters() const { return params_; }

  [[nodiscard]] HttpRequest toRequest(const QString &baseUrl) const;
  // The reply read in this call's mode: rows, one row, null or a count, or the error object.
  [[nodiscard]] BackendResult<QueryResult> readReply(const HttpReply &reply) const;

  // The query string as sent: key=value pairs percent-encoded, PostgREST's punctuation kept.
  [[nodiscard]] static QByteArray encodeQuery(const QList<std::pair<QString, QString>> &params);

 private:
  TableQuery &filter(const QString &column, const char *op, const QVariant &value);
  TableQuery &raw(const QString &key, const QString &value);
  void setParam(const QString &key, const QString &value);

  QString table_;
  QByteArray method_ = "GET";
  Read read_ = Read::Rows;
  bool count_ = false;
  bool returning_ = false;
  QByteArray body_;
  std::optional<qint64> limit_;
  QList<std::pair<QString, QString>> params_;
};

// One database function call: POST /rest/v1/rpc/<name> with named parameters.
class RpcCall {
 public:
  explicit RpcCall(QString function, QJsonObject params = {})
      : function_(std::move(function)), params_(std::move(params)) {}

  RpcCall &exactlyOne() {
    read_ = TableQuery::Read::ExactlyOne;
    return *this;
  }
  RpcCall &atMostOne() {
    read_ = TableQuery::Read::AtMostOne;
    return *this;
  }
  RpcCall &range(qint64 from, qint64 to);

  [[nodiscard]] const QString &function() const { return function_; }
  [[nodiscard]] HttpRequest toRequest(const QString &baseUrl) const;
  [[nodiscard]] BackendResult<QueryResult> readReply(const HttpReply &reply) const;

 private:
  QString function_;
  QJsonObject params_;
  TableQuery::Read read_ = TableQuery::Read::Rows;
  std::optional<std::pair<qint64, qint64>> range_;
};

// Count from a Content-Range header ("0-24/3573", "*/0"); none when the total is unknown.
std::optional<qint64> countFromContentRange(const QByteArray &header);

}  // namespace velatto::backend
