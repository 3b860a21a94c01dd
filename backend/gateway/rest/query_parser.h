#pragma once

#include "gateway/rest/query_model.h"
#include "gateway/rest/rest_error.h"

#include <expected>
#include <utility>

namespace velatto::backend {

// Parses the PostgREST query grammar: select lists with aliases and embeds, filters with
// negation and and/or groups, order, limit and offset, each possibly scoped to an embed.
// Only names of a plain identifier form get through; anything else is a 400.
class QueryParser {
 public:
  static std::expected<QueryRequest, RestError> parse(
      const QList<std::pair<QString, QString>> &queryItems);

  static std::expected<std::vector<SelectItem>, RestError> parseSelect(const QString &text);
  // `expression` is what follows `column=`: [not.]operator.value
  static std::expected<FilterExpression, RestError> parseCondition(const QString &column,
                                                                   const QString &expression);
  // `text` is a parenthesised list, as in or=(a.eq.1,and(b.gt.2,c.is.null))
  static std::expected<FilterExpression, RestError> parseGroup(FilterExpression::Kind kind,
                                                               bool negated, const QString &text);
  static std::expected<QList<OrderTerm>, RestError> parseOrder(const QString &text);

  static bool isIdentifier(const QString &name);
};

}  // namespace velatto::backend
