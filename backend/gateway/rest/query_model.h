#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velatto::backend {

// One entry of a `select` list: a column, `*`, or an embedded resource with its own list.
struct SelectItem {
  enum class Kind { Column, AllColumns, Embed };

  Kind kind = Kind::Column;
  QString name;   // column, or the embed's target (table, foreign-key column or constraint)
  QString alias;  // output key; empty means `name`
  QString cast;   // column cast (`name::text`)
  QString hint;   // embed disambiguation (`target!hint`)
  bool inner = false;
  std::vector<SelectItem> children;

  [[nodiscard]] QString outputName() const { return alias.isEmpty() ? name : alias; }
};

// A filter tree: a condition on one column, or an and/or group of filters.
struct FilterExpression {
  enum class Kind { Condition, And, Or };

  Kind kind = Kind::Condition;
  bool negated = false;
  QString column;
  QString op;          // eq neq gt gte lt lte like ilike is in
  QString value;       // operand of every operator but `in`
  QStringList values;  // operands of `in`
  std::vector<FilterExpression> children;
};

struct OrderTerm {
  QString column;
  bool descending = false;
  std::optional<bool> nullsFirst;
};

// Filters, order and paging apply to the resource named by `path`: empty for the requested
// table, else the output names of embeds from the top (`tipos_ingresso`, `a.b`).
struct ScopedFilter {
  QStringList path;
  FilterExpression expression;
};

struct ScopedOrder {
  QStringList path;
  QList<OrderTerm> terms;
};

struct ScopedPaging {
  QStringList path;
  std::optional<qint64> limit;
  std::optional<qint64> offset;
};

// Everything a /rest/v1 query string says, checked for form but not yet against the schema.
struct QueryRequest {
  std::vector<SelectItem> select;
  bool selectGiven = false;
  std::vector<ScopedFilter> filters;
  std::vector<ScopedOrder> orders;
  std::vector<ScopedPaging> paging;
  std::optional<QStringList> columns;
  std::optional<QStringList> onConflict;
};

}  // namespace velatto::backend
