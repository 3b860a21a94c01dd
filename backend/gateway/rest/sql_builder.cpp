/*
 * Turns a QueryRequest into a single parameterised PostgreSQL statement for a read, an insert, an
 * update, a delete or a function call. The select tree from resolveSelect goes through Emitter,
 * which writes the projection, the FROM clause with one lateral subquery per embed, the WHERE and
 * the ORDER BY. Meanwhile ParamList gathers every value as a $n placeholder, so values never enter
 * the SQL text and identifiers pass through quoteIdentifier. Statements that return data yield one
 * row of total, page_count and body, the shape rowsReply reads. Placeholder numbers follow the
 * order of the add() calls, so one ParamList serves a whole statement and take() comes last.
 */
#include "gateway/rest/sql_builder.h"

#include "gateway/rest/select_resolver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace velatto::backend {

namespace {

// ---------------------------------------------------------------------------------------------
// Small pieces

class ParamList {
 public:
  // Placeholders are 1-based in the order of appending, so the first value is $1 and the third is
  // $3.
  QString add(const QByteArray &value) {
    values_.append(value);
    return QStringLiteral("$%1").arg(values_.size());
  }
  QString add(qint64 value) { return add(QByteArray::number(value)); }
  // This moves the values out, so it is called once, after all SQL text is written.
  [[nodiscard]] QList<std::optional<QByteArray>> take() { return std::move(values_); }

 private:
  QList<std::optional<QByteArray>> values_;
};

// Every table is addressed in the public schema.
QString tableRef(const QString &table) {
  return QStringLiteral("\"public\".") + quoteIdentifier(table);
}

QString columnRef(const QString &alias, const QString &column) {
  return quoteIdentifier(alias) + QLatin1Char('.') + quoteIdentifier(column);
}

// An array literal the server parses into the compared column's array type.
QByteArray arrayLiteral(const QStringList &values) {
  // Each element is double-quoted, with backslashes and quotes escaped, so commas, braces or the
  // word NULL stay literal text. For example, a,b and x"y become {"a,b","x\"y"}.
  QByteArray literal = "{";
  for (qsizetype i = 0; i < values.size(); ++i) {
    if (i > 0) literal += ',';
    QByteArray element = values[i].toUtf8();
    element.replace('\\', "\\\\");
    element.replace('"', "\\\"");
    literal += '"' + element + '"';
  }
  return literal + '}';
}

// ---------------------------------------------------------------------------------------------
// SQL text of a resolved tree

class Emitter {
 public:
  explicit Emitter(ParamList &params) : params_(params) {}

  // Embeds are taken from scope.embeds in step with the Embed items of the select list. This
  // relies on the resolver keeping one embed per item in select order, and the iterator advances
  // only in the Embed case.
  std::expected<QString, RestError> projection(const ResolvedScope &scope) {
    QStringList columns;
    auto embed = scope.embeds.begin();
    for (const SelectItem &item : *scope.items) {
      switch (item.kind) {
        case SelectItem::Kind::AllColumns:
          // A star expands to every column of the table, each under its own name.
          for (const ColumnInfo &column : scope.table->columns) {
            columns.append(columnRef(scope.alias, column.name) + QStringLiteral(" AS ") +
                           quoteIdentifier(column.name));
          }
          break;
        case SelectItem::Kind::Column: {
          QString expression = columnRef(scope.alias, item.name);
          // The cast text is appended after :: exactly as it was given.
          if (!item.cast.isEmpty()) expression += QStringLiteral("::") + item.cast;
          columns.append(expression + QStringLiteral(" AS ") + quoteIdentifier(item.outputName()));
          break;
        }
        case SelectItem::Kind::Embed: {
          const QString value = quoteIdentifier(embed->lateralAlias) + QStringLiteral(".j");
          // A to-many subquery yields NULL when no children match, and COALESCE turns it into an
          // empty array. A to-one embed stays null.
          columns.append(
              (embed->toMany ? QStringLiteral("COALESCE(%1, '[]'::json)").arg(value) : value) +
              QStringLiteral(" AS ") + quoteIdentifier(item.outputName()));
          ++embed;
          break;
        }
      }
    }
    return columns.join(QStringLiteral(", "));
  }

  // The FROM clause: `source AS alias` and one lateral join per embed. Inner joins are kept
  // apart so a count can use only them (they are the ones that drop rows).
  struct From {
    QString base;
    QList<std::pair<bool, QString>> joins;
    [[nodiscard]] QString all() const { return text(false); }
    [[nodiscard]] QString innerOnly() const { return text(true); }
    [[nodiscard]] QString text(bool inner) const {
      QString sql = base;
      for (const auto &[isInner, join] : joins) {
        if (!inner || isInner) sql += join;
      }
      return sql;
    }
  };

  // source is a table reference for reads and embeds, and the CTE name _m for write results.
  std::expected<From, RestError> from(const ResolvedScope &scope, const QString &source) {
    From clause;
    clause.base = source + QStringLiteral(" AS ") + quoteIdentifier(scope.alias);
    for (const ResolvedEmbed &embed : scope.embeds) {
      auto subquery = embedSubquery(embed, scope);
      if (!subquery) return std::unexpected(subquery.error());
      const QString lateral = quoteIdentifier(embed.lateralAlias);
      const bool inner = embed.item->inner;
      // The json_agg subquery of a to-many embed always yields one row, so an inner join must test
      // j for NULL to drop parents without children. A to-one subquery yields no row when there is
      // no child, so ON TRUE already drops the parent.
      const QString condition = inner && embed.toMany ? lateral + QStringLiteral(".j IS NOT NULL")
                                                      : QStringLiteral("TRUE");
      clause.joins.append({inner, QStringLiteral(" %1 JOIN LATERAL (%2) AS %3 ON %4")
                                      .arg(inner ? QStringLiteral("INNER") : QStringLiteral("LEFT"),
                                           *subquery, lateral, condition)});
    }
    return clause;
  }

  // Passed-in conditions come first, which are the join conditions for an embed, followed by the
  // scope's filters, all joined with AND. With neither, the clause is TRUE.
  std::expected<QString, RestError> where(const ResolvedScope &scope, QStringList conditions = {}) {
    for (const FilterExpression *filter : scope.filters) {
      auto condition = filterSql(scope, *filter);
      if (!condition) return std::unexpected(condition.error());
      conditions.append(*condition);
    }
    return conditions.isEmpty() ? QStringLiteral("TRUE") : conditions.join(QStringLiteral(" AND "));
  }

  std::expected<QString, RestError> orderBy(const ResolvedScope &scope) {
    QStringList terms;
    for (const OrderTerm &term : scope.order) {
      // Order terms are checked only here, since the resolver does not look at them. An unknown
      // column answers 400 with code 42703.
      if (!scope.table->column(term.column))
        return std::unexpected(unknownColumn(scope.table->name, term.column));
      QString sql = columnRef(scope.alias, term.column) +
                    (term.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
      // An unset nullsFirst leaves the database's default placement of nulls.
      if (term.nullsFirst)
        sql += *term.nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST");
      terms.append(sql);
    }
    return terms.isEmpty() ? QString()
                           : QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
  }

  // The limit is always a placeholder, and an offset of 0 is left out. For example, limit 10 with
  // offset 0 gives " LIMIT $n" only.
  QString paging(std::optional<qint64> limit, std::optional<qint64> offset) {
    QString sql;
    if (limit) sql += QStringLiteral(" LIMIT ") + params_.add(*limit);
    if (offset && *offset > 0) sql += QStringLiteral(" OFFSET ") + params_.add(*offset);
    return sql;
  }

  std::expected<QString, RestError> filterSql(const ResolvedScope &scope,
                                              const FilterExpression &filter) {
    QString sql;
    // An empty And group becomes TRUE and an empty Or group FALSE, the neutral value of each. Each
    // non-empty group is wrapped in parentheses, so nesting keeps its meaning.
    if (filter.kind != FilterExpression::Kind::Condition) {
      QStringList parts;
      for (const FilterExpression &child : filter.children) {
        auto part = filterSql(scope, child);
        if (!part) return part;
        parts.append(*part);
      }
      const bool isAnd = filter.kind == FilterExpression::Kind::And;
      sql = parts.isEmpty()
                ? (isAnd ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
                : QLatin1Char('(') +
                      parts.join(isAnd ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) +
                      QLatin1Char(')');
    } else {
      const ColumnInfo *column = scope.table->column(filter.column);
      if (!column) return std::unexpected(unknownColumn(scope.table->name, filter.column));
      const QString ref = columnRef(scope.alias, column->name);
      static const QHash<QString, QString> comparisons{{"eq", "="},   {"neq", "<>"}, {"gt", ">"},
                                                       {"gte", ">="}, {"lt", "<"},   {"lte", "<="}};
      if (comparisons.contains(filter.op)) {
        // The value is bound as text and the server gives the placeholder the compared column's
        // type.
        sql = ref + QLatin1Char(' ') + comparisons.value(filter.op) + QLatin1Char(' ') +
              params_.add(filter.value.toUtf8());
      } else if (filter.op == QLatin1String("like") || filter.op == QLatin1String("ilike")) {
        QString pattern = filter.value;
        // The * wildcard of the query becomes SQL's %. Non-text columns are cast to text first, so
        // for example like.*son on any column gives LIKE '%son'.
        pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
        sql = ref + (column->isText ? QString() : QStringLiteral("::text")) +
              (filter.op == QLatin1String("like") ? QStringLiteral(" LIKE ")
                                                  : QStringLiteral(" ILIKE ")) +
              params_.add(pattern.toUtf8());
      } else if (filter.op == QLatin1String("in")) {
        // All values go in one array parameter, compared with = ANY.
        sql = ref + QStringLiteral(" = ANY(") + params_.add(arrayLiteral(filter.values)) +
              QLatin1Char(')');
      } else {  // is
        static const QHash<QString, QString> tests{{"null", "IS NULL"},
                                                   {"not_null", "IS NOT NULL"},
                                                   {"true", "IS TRUE"},
                                                   {"false", "IS FALSE"},
                                                   {"unknown", "IS UNKNOWN"}};
        sql = ref + QLatin1Char(' ') + tests.value(filter.value);
      }
    }
    // Negation wraps the whole expression, groups included. For example, not.and(a.eq.1,b.eq.2)
    // gives NOT ((… AND …)).
    return filter.negated ? QStringLiteral("NOT (") + sql + QLatin1Char(')') : sql;
  }

 private:
  // The embed's child columns are paired with the parent's by position to form the join. These
  // conditions go to where(), so they are ANDed with the embed's own filters. Nested embeds
  // recurse through from(), so their placeholders are numbered before this scope's filters and
  // paging.
  std::expected<QString, RestError> embedSubquery(const ResolvedEmbed &embed,
                                                  const ResolvedScope &parent) {
    QStringList join;
    for (qsizetype i = 0; i < embed.childColumns.size(); ++i) {
      join.append(columnRef(embed.scope.alias, embed.childColumns[i]) + QStringLiteral(" = ") +
                  columnRef(parent.alias, embed.parentColumns[i]));
    }
    auto columns = projection(embed.scope);
    if (!columns) return columns;
    auto clause = from(embed.scope, tableRef(embed.scope.table->name));
    if (!clause) return std::unexpected(clause.error());
    auto condition = where(embed.scope, join);
    if (!condition) return condition;
    auto order = orderBy(embed.scope);
    if (!order) return order;
    const QString inner = QStringLiteral("SELECT %1 FROM %2 WHERE %3%4%5")
                              .arg(*columns, clause->all(), *condition, *order,
                                   paging(embed.scope.limit, embed.scope.offset));
    // The inner select is wrapped as _s so that row_to_json and json_agg see the projected columns
    // under their output names. The whole embed becomes a single column j.
    return QStringLiteral("SELECT %1 AS j FROM (%2) AS _s")
        .arg(embed.toMany ? QStringLiteral("json_agg(_s.*)") : QStringLiteral("row_to_json(_s.*)"),
             inner);
  }

  ParamList &params_;
};

// Whole rows are named `alias.*`: a bare `_p` would mean a column when the select list gives one
// that name.
QString bodyExpression(bool singleObject) {
  // For a single object, exactly one row gives that row's JSON object. Any other count goes to
  // gateway.require_single_object with the count. Otherwise an empty result gives "[]" rather than
  // null.
  return singleObject ? QStringLiteral(
                            "CASE WHEN count(*) = 1 THEN (json_agg(_p.*) -> 0)::text "
                            "ELSE gateway.require_single_object(count(*)) END")
                      : QStringLiteral("COALESCE(json_agg(_p.*), '[]'::json)::text");
}

// The representation of rows a write returned, from the CTE `_m`.
std::expected<BuiltStatement, RestError> returning(const SchemaCache &schema,
                                                   const TableInfo &table,
                                                   const QueryRequest &query,
                                                   const QString &mutation, ParamList &params,
                                                   const WriteOptions &options) {
  // Top-level filters already chose the rows to write inside the mutation, so they are dropped
  // here. Filters on embeds still apply, while order and paging are dropped. The select is then
  // resolved on the rows in _m.
  QueryRequest representation = query;
  representation.filters.erase(
      std::remove_if(representation.filters.begin(), representation.filters.end(),
                     [](const ScopedFilter &filter) { return filter.path.isEmpty(); }),
      representation.filters.end());
  representation.orders.clear();
  representation.paging.clear();
  auto root = resolveSelect(schema, table, representation);
  if (!root) return std::unexpected(root.error());
  Emitter emitter(params);
  auto columns = emitter.projection(*root);
  if (!columns) return std::unexpected(columns.error());
  auto clause = emitter.from(*root, QStringLiteral("_m"));
  if (!clause) return std::unexpected(clause.error());
  // This produces the same one-row shape as a read, with total always NULL and the offset fixed at
  // 0.
  const QString sql =
      QStringLiteral(
          "WITH _m AS (%1) SELECT NULL::bigint AS total, count(*) AS page_count, %2 AS body "
          "FROM (SELECT %3 FROM %4) AS _p")
          .arg(mutation, bodyExpression(options.singleObject), *columns, clause->all());
  return BuiltStatement{PgStatement{sql.toUtf8(), params.take()}, 0, true, false};
}

// Checks a write payload: a JSON object or an array of objects whose keys are all columns.
std::expected<QStringList, RestError> payloadColumns(const TableInfo &table, const QByteArray &body,
                                                     const QueryRequest &query, bool allowArray,
                                                     qsizetype *objectCount) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError) {
    return std::unexpected(RestError{400, "PGRST102", QStringLiteral("Empty or invalid json"),
                                     std::nullopt, std::nullopt});
  }
  QList<QJsonObject> objects;
  if (document.isObject()) {
    objects.append(document.object());
  } else if (document.isArray() && allowArray) {
    for (const QJsonValue &value : document.array()) {
      if (!value.isObject()) {
        return std::unexpected(RestError{400, "PGRST102",
                                         QStringLiteral("All object keys must match"), std::nullopt,
                                         std::nullopt});
      }
      objects.append(value.toObject());
    }
  } else {
    return std::unexpected(RestError{400, "PGRST102", QStringLiteral("Empty or invalid json"),
                                     std::nullopt, std::nullopt});
  }
  *objectCount = objects.size();
  QStringList columns;
  // A columns parameter overrides the payload keys. Otherwise the union of keys is taken in
  // first-seen order, so [{"a":1},{"a":2,"b":3}] gives a,b.
  if (query.columns) {
    columns = *query.columns;
  } else {
    for (const QJsonObject &object : objects) {
      for (auto it = object.begin(); it != object.end(); ++it) {
        if (!columns.contains(it.key())) columns.append(it.key());
      }
    }
  }
  for (const QString &column : columns) {
    if (!table.column(column)) {
      return std::unexpected(
          RestError{400, "PGRST204",
                    QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                        .arg(column, table.name),
                    std::nullopt, std::nullopt});
    }
  }
  return columns;
}

// prefix is placed before each quoted name, as in "EXCLUDED.".
QString quotedList(const QStringList &names, const QString &prefix = {}) {
  QStringList quoted;
  for (const QString &name : names) quoted.append(prefix + quoteIdentifier(name));
  return quoted.join(QStringLiteral(", "));
}

// The rows an update or a delete touches: only top-level filters, and at least one, so that a
// bare PATCH or DELETE can never reach the whole table.
struct WriteTarget {
  QString alias;
  QString condition;
};

// Filters on embeds answer 400 for both update and delete. No top-level filter at all answers 400
// with code 21000.
std::expected<WriteTarget, RestError> writeTarget(const SchemaCache &schema, const TableInfo &table,
                                                  const QueryRequest &query, const QString &verb,
                                                  ParamList &params) {
  // The select list stays empty, so resolving only checks the filters against the table and gives
  // its alias.
  QueryRequest filtersOnly;
  for (const ScopedFilter &filter : query.filters) {
    if (!filter.path.isEmpty())
      return std::unexpected(RestError::badRequest(
          QStringLiteral("Filters on embedded resources are not allowed in %1")
              .arg(verb == u"UPDATE" ? QStringLiteral("an update") : QStringLiteral("a delete"))));
    filtersOnly.filters.push_back(filter);
  }
  if (filtersOnly.filters.empty()) {
    return std::unexpected(RestError{400, "21000",
                                     QStringLiteral("%1 requires a WHERE clause").arg(verb),
                                     std::nullopt, std::nullopt});
  }
  auto root = resolveSelect(schema, table, filtersOnly);
  if (!root) return std::unexpected(root.error());
  Emitter emitter(params);
  auto condition = emitter.where(*root);
  if (!condition) return std::unexpected(condition.error());
  return WriteTarget{root->alias, *condition};
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::expected<BuiltStatement, RestError> SqlBuilder::read(const QString &tableName,
                                                          const QueryRequest &query,
                                                          const ReadOptions &options) const {
  const TableInfo *table = schema_.table(tableName);
  if (!table) return std::unexpected(unknownTable(tableName));
  auto root = resolveSelect(schema_, *table, query);
  if (!root) return std::unexpected(root.error());

  ParamList params;
  Emitter emitter(params);
  auto columns = emitter.projection(*root);
  if (!columns) return std::unexpected(columns.error());
  auto clause = emitter.from(*root, tableRef(table->name));
  if (!clause) return std::unexpected(clause.error());
  auto condition = emitter.where(*root);
  if (!condition) return std::unexpected(condition.error());
  auto order = emitter.orderBy(*root);
  if (!order) return std::unexpected(order.error());

  // Paging: the query's limit/offset, narrowed by a Range header, never above the row cap.
  qint64 offset = root->offset.value_or(options.rangeOffset.value_or(0));
  qint64 limit = maxRows_;
  if (root->limit) limit = std::min(limit, *root->limit);
  if (options.rangeLimit) limit = std::min(limit, *options.rangeLimit);
  // Paging is emitted after WHERE and ORDER BY, so its placeholders come last.
  const QString paging = emitter.paging(limit, offset);

  // The count uses only inner joins and the same WHERE, without order or paging. It therefore
  // counts every matching row, and its WHERE text reuses the same placeholders.
  const QString total = options.exactCount ? QStringLiteral("(SELECT count(*) FROM %1 WHERE %2)")
                                                 .arg(clause->innerOnly(), *condition)
                                           : QStringLiteral("NULL::bigint");
  const QString sql = QStringLiteral(
                          "SELECT %1 AS total, count(*) AS page_count, %2 AS body "
                          "FROM (SELECT %3 FROM %4 WHERE %5%6%7) AS _p")
                          .arg(total, bodyExpression(options.singleObject), *columns, clause->all(),
                               *condition, *order, paging);
  // The offset travels with the statement so that rowsReply can write Content-Range.
  return BuiltStatement{PgStatement{sql.toUtf8(), params.take()}, offset, true, false};
}

std::expected<BuiltStatement, RestError> SqlBuilder::insert(const QString &tableName,
                                                            const QueryRequest &query,
                                                            const QByteArray &body,
                                                            const WriteOptions &options) const {
  const TableInfo *table = schema_.table(tableName);
  if (!table) return std::unexpected(unknownTable(tableName));
  qsizetype objects = 0;
  auto columns = payloadColumns(*table, body, query, true, &objects);
  if (!columns) return std::unexpected(columns.error());

  ParamList params;
  const QString target = tableRef(table->name);
  QString mutation;
  if (columns->isEmpty()) {
    // With no columns, only a single object can be inserted, and it is inserted with DEFAULT
    // VALUES. An empty array or several empty objects answer 400.
    if (objects != 1) {
      return std::unexpected(RestError{400, "PGRST102",
                                       QStringLiteral("All object keys must match"), std::nullopt,
                                       std::nullopt});
    }
    mutation = QStringLiteral("INSERT INTO %1 AS \"_target\" DEFAULT VALUES").arg(target);
  } else {
    // A single object is wrapped in brackets, so json_populate_recordset takes both forms as one
    // parameter. An object without a listed key supplies NULL for that column, not its default.
    const QByteArray payload = body.trimmed().startsWith('[') ? body : QByteArray("[") + body + ']';
    mutation = QStringLiteral(
                   "INSERT INTO %1 AS \"_target\" (%2) SELECT %2 FROM "
                   "json_populate_recordset(NULL::%1, %3::json)")
                   .arg(target, quotedList(*columns), params.add(payload));
  }
  if (options.conflict != ConflictMode::None) {
    // The key is the on_conflict parameter if given, otherwise the primary key. A table without
    // either answers 400.
    const QStringList keys = query.onConflict.value_or(table->primaryKey);
    for (const QString &key : keys) {
      if (!table->column(key)) return std::unexpected(unknownColumn(table->name, key));
    }
    if (keys.isEmpty()) {
      return std::unexpected(RestError::badRequest(
          QStringLiteral("on_conflict needs a key for table %1").arg(table->name)));
    }
    QStringList updates;
    for (const QString &column : *columns) {
      if (!keys.contains(column)) {
        updates.append(quoteIdentifier(column) + QStringLiteral(" = EXCLUDED.") +
                       quoteIdentifier(column));
      }
    }
    mutation += QStringLiteral(" ON CONFLICT (%1) ").arg(quotedList(keys));
    // Non-key payload columns are overwritten from EXCLUDED. For example, columns id,name with key
    // id give SET "name" = EXCLUDED."name". Ignoring duplicates, or having no non-key columns,
    // gives DO NOTHING.
    mutation += options.conflict == ConflictMode::IgnoreDuplicates || updates.isEmpty()
                    ? QStringLiteral("DO NOTHING")
                    : QStringLiteral("DO UPDATE SET ") + updates.join(QStringLiteral(", "));
  }
  // Minimal returns the bare mutation with no result rows.
  if (options.returnMode != ReturnMode::Representation) {
    return BuiltStatement{PgStatement{mutation.toUtf8(), params.take()}, 0, false, false};
  }
  return returning(schema_, *table, query, mutation + QStringLiteral(" RETURNING \"_target\".*"),
                   params, options);
}

std::expected<BuiltStatement, RestError> SqlBuilder::update(const QString &tableName,
                                                            const QueryRequest &query,
                                                            const QByteArray &body,
                                                            const WriteOptions &options) const {
  const TableInfo *table = schema_.table(tableName);
  if (!table) return std::unexpected(unknownTable(tableName));
  qsizetype objects = 0;
  auto columns = payloadColumns(*table, body, query, false, &objects);
  if (!columns) return std::unexpected(columns.error());

  ParamList params;
  // The filter placeholders are added before the body, so the body's placeholder number follows
  // them.
  auto target = writeTarget(schema_, *table, query, QStringLiteral("UPDATE"), params);
  if (!target) return std::unexpected(target.error());
  QString mutation;
  // The SELECT form changes nothing. With Minimal it only reads the matching rows.
  if (columns->isEmpty()) {
    // Nothing to change: answer with the matching rows' current state.
    mutation = QStringLiteral("SELECT %1.* FROM %2 AS %1 WHERE %3")
                   .arg(quoteIdentifier(target->alias), tableRef(table->name), target->condition);
  } else {
    QStringList assignments;
    for (const QString &column : *columns) {
      assignments.append(quoteIdentifier(column) + QStringLiteral(" = _b.") +
                         quoteIdentifier(column));
    }
    // json_populate_record yields one row _b, and every listed column is assigned from it. A key
    // named by the columns parameter but missing from the body sets NULL.
    mutation =
        QStringLiteral(
            "UPDATE %1 AS %2 SET %3 FROM (SELECT * FROM json_populate_record(NULL::%1, "
            "%4::json)) AS _b WHERE %5")
            .arg(tableRef(table->name), quoteIdentifier(target->alias),
                 assignments.join(QStringLiteral(", ")), params.add(body), target->condition);
  }
  if (options.returnMode != ReturnMode::Representation) {
    return BuiltStatement{PgStatement{mutation.toUtf8(), params.take()}, 0, false, false};
  }
  // The SELECT form already yields rows, so only a real UPDATE needs RETURNING.
  if (!columns->isEmpty())
    mutation += QStringLiteral(" RETURNING %1.*").arg(quoteIdentifier(target->alias));
  return returning(schema_, *table, query, mutation, params, options);
}

std::expected<BuiltStatement, RestError> SqlBuilder::remove(const QString &tableName,
                                                            const QueryRequest &query,
                                                            const WriteOptions &options) const {
  const TableInfo *table = schema_.table(tableName);
  if (!table) return std::unexpected(unknownTable(tableName));
  ParamList params;
  auto target = writeTarget(schema_, *table, query, QStringLiteral("DELETE"), params);
  if (!target) return std::unexpected(target.error());
  QString mutation =
      QStringLiteral("DELETE FROM %1 AS %2 WHERE %3")
          .arg(tableRef(table->name), quoteIdentifier(target->alias), target->condition);
  if (options.returnMode != ReturnMode::Representation) {
    return BuiltStatement{PgStatement{mutation.toUtf8(), params.take()}, 0, false, false};
  }
  mutation += QStringLiteral(" RETURNING %1.*").arg(quoteIdentifier(target->alias));
  return returning(schema_, *table, query, mutation, params, options);
}

std::expected<BuiltStatement, RestError> SqlBuilder::call(const QString &functionName,
                                                          const QueryRequest &query,
                                                          const QByteArray &body,
                                                          const ReadOptions &options) const {
  // Paging is the only query parameter honoured on function calls. It is applied below for set
  // results.
  if (!query.filters.empty() || query.selectGiven || !query.orders.empty()) {
    return std::unexpected(RestError::badRequest(
        QStringLiteral("Filters, select and order on function results are not supported")));
  }
  QJsonObject arguments;
  // An empty or all-whitespace body calls the function with no arguments.
  if (!body.trimmed().isEmpty()) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
      return std::unexpected(RestError{400, "PGRST102", QStringLiteral("Empty or invalid json"),
                                       std::nullopt, std::nullopt});
    }
    arguments = document.object();
  }
  const QStringList given = arguments.keys();

  // The overload whose named inputs cover the given keys and need no other.
  const FunctionInfo *function = nullptr;
  // An overload fits when every argument without a default is given and every given key is one of
  // its arguments. For example, f(a, b DEFAULT …) fits {"a":1} but not {"a":1,"c":2}. A second fit
  // answers 300.
  for (const FunctionInfo *candidate : schema_.functions(functionName)) {
    QSet<QString> names;
    bool fits = true;
    for (const FunctionArgument &argument : candidate->arguments) {
      names.insert(argument.name);
      if (!argument.hasDefault && !given.contains(argument.name)) fits = false;
    }
    for (const QString &key : given) fits = fits && names.contains(key);
    if (!fits) continue;
    if (function) {
      return std::unexpected(RestError{
          300, "PGRST203",
          QStringLiteral("Could not choose the best candidate function between: public.%1")
              .arg(functionName),
          std::nullopt,
          QStringLiteral("Try renaming the parameters or the function itself in the database so "
                         "function overloading can be resolved")});
    }
    function = candidate;
  }
  if (!function) {
    return std::unexpected(RestError{
        404, "PGRST202",
        QStringLiteral("Could not find the function public.%1(%2) in the schema cache")
            .arg(functionName, QStringList(given).join(QStringLiteral(", "))),
        QStringLiteral(
            "Searched for the function public.%1 with parameters %2 or with a single unnamed "
            "json/jsonb parameter, but no matches were found in the schema cache.")
            .arg(functionName, QStringList(given).join(QStringLiteral(", "))),
        std::nullopt});
  }

  ParamList params;
  QStringList definitions;
  QStringList namedArguments;
  // Only the given arguments are passed, by name, so the others take their defaults.
  // json_to_record types each one with the argument's declared type.
  for (const FunctionArgument &argument : function->arguments) {
    if (!given.contains(argument.name)) continue;
    definitions.append(quoteIdentifier(argument.name) + QLatin1Char(' ') + argument.type);
    namedArguments.append(quoteIdentifier(argument.name) + QStringLiteral(" := _a.") +
                          quoteIdentifier(argument.name));
  }
  // With no arguments, _a is still one row, so the cross join calls the function once.
  const QString argumentSource =
      definitions.isEmpty()
          ? QStringLiteral("SELECT 1")
          : QStringLiteral("SELECT * FROM json_to_record(%1::json) AS _r(%2)")
                .arg(params.add(QJsonDocument(arguments).toJson(QJsonDocument::Compact)),
                     definitions.join(QStringLiteral(", ")));
  const QString invocation =
      QStringLiteral("_a CROSS JOIN LATERAL %1(%2) AS _f")
          .arg(tableRef(function->name), namedArguments.join(QStringLiteral(", ")));

  BuiltStatement built;
  QString sql;
  switch (function->result) {
    case FunctionResult::Void:
    case FunctionResult::Scalar:
    case FunctionResult::SingleRow: {
      // array_agg(…)[1] keeps the first result row and yields NULL when there is none. A void
      // function's body is always NULL.
      const QString value =
          function->result == FunctionResult::SingleRow ? QStringLiteral("row_to_json(_f.*)")
          : function->result == FunctionResult::Void    ? QStringLiteral("NULL::json")
                                                        : QStringLiteral("to_json(_f)");
      sql = QStringLiteral(
                "WITH _a AS (%1) SELECT NULL::bigint AS total, count(*) AS page_count, "
                "(array_agg(%2))[1]::text AS body FROM %3")
                .arg(argumentSource, value, invocation);
      built.returnsVoid = function->result == FunctionResult::Void;
      break;
    }
    case FunctionResult::SetOfRows:
    case FunctionResult::SetOfScalars: {
      const bool rows = function->result == FunctionResult::SetOfRows;
      qint64 offset = 0;
      // The last top-level offset wins, and a Range offset is used only when that is 0. The limit
      // is the smallest of the row cap, each top-level limit and the Range limit.
      for (const ScopedPaging &paging : query.paging) {
        if (!paging.path.isEmpty()) continue;
        if (paging.offset) offset = *paging.offset;
      }
      if (options.rangeOffset && offset == 0) offset = *options.rangeOffset;
      qint64 limit = maxRows_;
      for (const ScopedPaging &paging : query.paging) {
        if (paging.path.isEmpty() && paging.limit) limit = std::min(limit, *paging.limit);
      }
      if (options.rangeLimit) limit = std::min(limit, *options.rangeLimit);
      const QString bodyText =
          options.singleObject
              ? (rows ? bodyExpression(true)
                      : QStringLiteral(
                            "CASE WHEN count(*) = 1 THEN to_json((array_agg(_p.v))[1])::text "
                            "ELSE gateway.require_single_object(count(*)) END"))
              : (rows ? bodyExpression(false)
                      : QStringLiteral("COALESCE(json_agg(_p.v), '[]'::json)::text"));
      // _all is MATERIALIZED, so the function runs once for both the count and the page. LIMIT and
      // OFFSET are always bound as parameters.
      sql = QStringLiteral(
                "WITH _a AS (%1), _all AS MATERIALIZED (SELECT %2 FROM %3) "
                "SELECT %4 AS total, count(*) AS page_count, %5 AS body "
                "FROM (SELECT * FROM _all LIMIT %6 OFFSET %7) AS _p")
                .arg(argumentSource, rows ? QStringLiteral("_f.*") : QStringLiteral("_f AS v"),
                     invocation,
                     options.exactCount ? QStringLiteral("(SELECT count(*) FROM _all)")
                                        : QStringLiteral("NULL::bigint"),
                     bodyText, params.add(limit), params.add(offset));
      // The offset travels with the statement so that rowsReply can write Content-Range.
      built.offset = offset;
      built.returnsSet = true;
      break;
    }
  }
  built.statement = PgStatement{sql.toUtf8(), params.take()};
  return built;
}

}  // namespace velatto::backend
