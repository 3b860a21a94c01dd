/*
 * Reads the `public` schema's catalogue with four queries and builds name lookups for tables,
 * foreign keys and functions. The queries cover columns, primary keys, foreign keys and functions.
 * load runs them one at a time on a blocking session. catalogueQueries plus fromRows let the same
 * queries run elsewhere, and fromRows relies on the results arriving in query order and on each
 * query's column positions. The add methods fill the same containers by hand. Lookups return
 * pointers into the cache's own containers, so adding to the cache may invalidate them.
 */
#include "gateway/db/schema_cache.h"

#include "gateway/db/blocking_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velatto::backend {

namespace {

// Yields rows of table, column, format_type text, and 't'/'f' flags for string and array type
// categories. attnum > 0 skips system columns, and ordering by attnum appends columns in
// declaration order.
constexpr const char *kColumnsQuery = R"sql(
  select c.relname, a.attname, format_type(a.atttypid, a.atttypmod),
         t.typcategory = 'S' as is_text, t.typcategory = 'A' as is_array
  from pg_class c
  join pg_namespace n on n.oid = c.relnamespace
  join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
  join pg_type t on t.oid = a.atttypid
  where n.nspname = 'public' and c.relkind in ('r', 'v', 'm', 'p', 'f')
  order by c.relname, a.attnum
)sql";

// Ordinality keeps a composite key's columns in their declared key order.
constexpr const char *kPrimaryKeysQuery = R"sql(
  select c.relname, a.attname
  from pg_constraint k
  join pg_class c on c.oid = k.conrelid
  join pg_namespace n on n.oid = c.relnamespace
  cross join lateral unnest(k.conkey) with ordinality as key(attnum, position)
  join pg_attribute a on a.attrelid = c.oid and a.attnum = key.attnum
  where n.nspname = 'public' and k.contype = 'p'
  order by c.relname, key.position
)sql";

// Result columns: 0 constraint name, 1 referencing table, 2 referenced table, 3 and 4 the two
// column lists as JSON arrays aligned by key position.
constexpr const char *kForeignKeysQuery = R"sql(
  select k.conname, c.relname, r.relname,
         (select json_agg(a.attname order by x.position)
          from unnest(k.conkey) with ordinality as x(attnum, position)
          join pg_attribute a on a.attrelid = k.conrelid and a.attnum = x.attnum),
         (select json_agg(a.attname order by x.position)
          from unnest(k.confkey) with ordinality as x(attnum, position)
          join pg_attribute a on a.attrelid = k.confrelid and a.attnum = x.attnum)
  from pg_constraint k
  join pg_class c on c.oid = k.conrelid
  join pg_namespace n on n.oid = c.relnamespace
  join pg_class r on r.oid = k.confrelid
  join pg_namespace rn on rn.oid = r.relnamespace
  where k.contype = 'f' and n.nspname = 'public' and rn.nspname = 'public'
  order by k.conname
)sql";

// Input arguments (mode in/inout/variadic) with their types; whether the last ones have
// defaults; and the shape of the result.
constexpr const char *kFunctionsQuery = R"sql(
  select p.proname,
         coalesce((select json_agg(json_build_object(
                             'name', coalesce(p.proargnames[x.position], ''),
                             'type', format_type(x.type_oid, null),
                             'mode', coalesce(p.proargmodes[x.position]::text, 'i'))
                           order by x.position)
                   from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]))
                        with ordinality as x(type_oid, position)), '[]'),
         p.pronargdefaults,
         p.proretset,
         p.prorettype = 'void'::regtype,
         t.typtype = 'c' or p.prorettype = 'record'::regtype
  from pg_proc p
  join pg_namespace n on n.oid = p.pronamespace
  join pg_type t on t.oid = p.prorettype
  where n.nspname = 'public' and p.prokind = 'f'
)sql";

}  // namespace

// Doubles embedded quotes, then wraps: a"b becomes "a""b".
QString quoteIdentifier(const QString &name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// nullptr when the name is not indexed; otherwise a pointer into columns.
const ColumnInfo *TableInfo::column(const QString &columnName) const {
  const auto it = columnIndex.constFind(columnName);
  return it == columnIndex.constEnd() ? nullptr : &columns[*it];
}

QList<PgStatement> SchemaCache::catalogueQueries() {
  return {PgStatement{kColumnsQuery, {}}, PgStatement{kPrimaryKeysQuery, {}},
          PgStatement{kForeignKeysQuery, {}}, PgStatement{kFunctionsQuery, {}}};
}

// The first failing query aborts the load and its error is returned; no partial cache is built.
std::expected<SchemaCache, PgError> SchemaCache::load(BlockingSession &session) {
  QList<PgRows> results;
  for (const PgStatement &query : catalogueQueries()) {
    auto rows = session.execute(query.sql);
    if (!rows) return std::unexpected(rows.error());
    results.append(std::move(*rows));
  }
  return fromRows(results);
}

SchemaCache SchemaCache::fromRows(const QList<PgRows> &results) {
  SchemaCache cache;
  // results.value gives an empty PgRows when fewer results were passed, so that part of the cache
  // stays empty.
  const PgRows &columns = results.value(0);
  for (qsizetype i = 0; i < columns.rows.size(); ++i) {
    const QString tableName = QString::fromUtf8(columns.text(i, 0));
    // operator[] creates the TableInfo on the table's first column row.
    TableInfo &table = cache.tables_[tableName];
    table.name = tableName;
    // The index stored is columns.size() before the append, which is the position the column is
    // about to take.
    table.columnIndex.insert(QString::fromUtf8(columns.text(i, 1)), table.columns.size());
    table.columns.append(ColumnInfo{QString::fromUtf8(columns.text(i, 1)),
                                    QString::fromUtf8(columns.text(i, 2)),
                                    columns.text(i, 3) == "t", columns.text(i, 4) == "t"});
  }

  const PgRows &keys = results.value(1);
  for (qsizetype i = 0; i < keys.rows.size(); ++i) {
    // Keys of tables absent from the column results are dropped.
    const auto it = cache.tables_.find(QString::fromUtf8(keys.text(i, 0)));
    if (it != cache.tables_.end()) it->primaryKey.append(QString::fromUtf8(keys.text(i, 1)));
  }

  const PgRows &foreign = results.value(2);
  // A JSON array of strings becomes a list; empty text or invalid JSON gives an empty list.
  const auto names = [](const QByteArray &json) {
    QStringList list;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array())
      list.append(value.toString());
    return list;
  };
  for (qsizetype i = 0; i < foreign.rows.size(); ++i) {
    cache.foreignKeys_.append(
        ForeignKey{QString::fromUtf8(foreign.text(i, 0)), QString::fromUtf8(foreign.text(i, 1)),
                   names(foreign.text(i, 3)), QString::fromUtf8(foreign.text(i, 2)),
                   names(foreign.text(i, 4))});
  }

  const PgRows &functions = results.value(3);
  for (qsizetype i = 0; i < functions.rows.size(); ++i) {
    FunctionInfo function;
    function.name = QString::fromUtf8(functions.text(i, 0));
    const QJsonArray arguments = QJsonDocument::fromJson(functions.text(i, 1)).array();
    for (const QJsonValue &value : arguments) {
      const QJsonObject argument = value.toObject();
      const QString mode = argument.value("mode").toString();
      // Output ('o') and table ('t') modes are skipped, because proallargtypes also lists outputs.
      if (mode == QLatin1String("o") || mode == QLatin1String("t")) continue;
      function.arguments.append(FunctionArgument{argument.value("name").toString(),
                                                 argument.value("type").toString(), false});
    }
    const int defaults = functions.text(i, 2).toInt();
    // pronargdefaults counts trailing inputs with defaults. With 3 inputs and 2 defaults, a runs
    // 1..2 and marks the last two. The a >= 0 guard covers a count larger than the input list.
    for (qsizetype a = function.arguments.size() - defaults; a < function.arguments.size(); ++a) {
      if (a >= 0) function.arguments[a].hasDefault = true;
    }
    const bool returnsSet = functions.text(i, 3) == "t";
    const bool returnsVoid = functions.text(i, 4) == "t";
    const bool returnsRow = functions.text(i, 5) == "t";
    // Void takes precedence. A set is SetOfRows only when the return type is composite or record.
    function.result = returnsVoid                ? FunctionResult::Void
                      : returnsSet && returnsRow ? FunctionResult::SetOfRows
                      : returnsSet               ? FunctionResult::SetOfScalars
                      : returnsRow               ? FunctionResult::SingleRow
                                                 : FunctionResult::Scalar;
    // Overloads share a name, so each name keeps a list.
    cache.functions_[function.name].append(std::move(function));
  }
  return cache;
}

const TableInfo *SchemaCache::table(const QString &name) const {
  const auto it = tables_.constFind(name);
  return it == tables_.constEnd() ? nullptr : &*it;
}

// Every overload of the name; empty for an unknown name.
QList<const FunctionInfo *> SchemaCache::functions(const QString &name) const {
  QList<const FunctionInfo *> found;
  const auto it = functions_.constFind(name);
  if (it != functions_.constEnd()) {
    for (const FunctionInfo &function : *it) found.append(&function);
  }
  return found;
}

// A self-referencing key with a == b matches both tests, but the || short-circuits, so it is
// appended once.
QList<const ForeignKey *> SchemaCache::keysBetween(const QString &a, const QString &b) const {
  QList<const ForeignKey *> found;
  for (const ForeignKey &key : foreignKeys_) {
    if ((key.table == a && key.referencedTable == b) ||
        (key.table == b && key.referencedTable == a)) {
      found.append(&key);
    }
  }
  return found;
}

// Only keys whose referencing side is `table`; keys pointing at it are not included.
QList<const ForeignKey *> SchemaCache::keysFrom(const QString &table) const {
  QList<const ForeignKey *> found;
  for (const ForeignKey &key : foreignKeys_) {
    if (key.table == table) found.append(&key);
  }
  return found;
}

// columnIndex is rebuilt from columns, so hand-built tables need not fill it. A table with an
// existing name replaces the earlier one.
void SchemaCache::addTable(TableInfo table) {
  table.columnIndex.clear();
  for (qsizetype i = 0; i < table.columns.size(); ++i)
    table.columnIndex.insert(table.columns[i].name, i);
  tables_.insert(table.name, std::move(table));
}

void SchemaCache::addForeignKey(ForeignKey key) {
  foreignKeys_.append(std::move(key));
}

void SchemaCache::addFunction(FunctionInfo function) {
  functions_[function.name].append(std::move(function));
}

}  // namespace velatto::backend
