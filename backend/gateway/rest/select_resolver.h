#pragma once

#include "gateway/db/schema_cache.h"
#include "gateway/rest/query_model.h"
#include "gateway/rest/rest_error.h"

#include <expected>
#include <vector>

namespace velatto::backend {

// A select tree checked against the schema: each scope is one table under a unique SQL alias,
// each embed the foreign key that links it to its parent, with the filters, order and paging
// the query scoped to it.
struct ResolvedEmbed;

struct ResolvedScope {
  const TableInfo *table = nullptr;
  QString alias;
  const std::vector<SelectItem> *items = nullptr;
  std::vector<ResolvedEmbed> embeds;  // one per embed item, in select order
  std::vector<const FilterExpression *> filters;
  QList<OrderTerm> order;
  std::optional<qint64> limit;
  std::optional<qint64> offset;
};

struct ResolvedEmbed {
  const SelectItem *item = nullptr;
  ResolvedScope scope;
  bool toMany = false;
  QStringList parentColumns;
  QStringList childColumns;
  QString lateralAlias;
};

// Resolves `query`'s select list on `table` (every column, relationship and scoped parameter
// must exist) and attaches the scoped filters, order and paging.
std::expected<ResolvedScope, RestError> resolveSelect(const SchemaCache &schema,
                                                      const TableInfo &table,
                                                      const QueryRequest &query);

RestError unknownTable(const QString &table);
RestError unknownColumn(const QString &table, const QString &column);

}  // namespace velatto::backend
