#pragma once

#include "gateway/db/pg_types.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

namespace velatto::backend {

class BlockingSession;

struct ColumnInfo {
  QString name;
  QString type;  // format_type() text, e.g. "uuid", "numeric(12,2)", "text[]"
  bool isText = false;
  bool isArray = false;
};

struct TableInfo {
  QString name;
  QList<ColumnInfo> columns;
  QHash<QString, qsizetype> columnIndex;
  QStringList primaryKey;

  [[nodiscard]] const ColumnInfo *column(const QString &name) const;
};

// A foreign key from `table`.`columns` to `referencedTable`.`referencedColumns`.
struct ForeignKey {
  QString name;
  QString table;
  QStringList columns;
  QString referencedTable;
  QStringList referencedColumns;
};

struct FunctionArgument {
  QString name;
  QString type;
  bool hasDefault = false;
};

enum class FunctionResult { Void, Scalar, SingleRow, SetOfRows, SetOfScalars };

struct FunctionInfo {
  QString name;
  QList<FunctionArgument> arguments;  // input arguments only
  FunctionResult result = FunctionResult::Scalar;
};

// What the gateway knows of the exposed schema (`public`): every name a request may use is
// looked up here before it reaches SQL, always quoted.
class SchemaCache {
 public:
  static std::expected<SchemaCache, PgError> load(BlockingSession &session);
  // The catalogue queries, and the cache built from their results (in the same order), for an
  // asynchronous reload.
  static QList<PgStatement> catalogueQueries();
  static SchemaCache fromRows(const QList<PgRows> &rows);

  [[nodiscard]] const TableInfo *table(const QString &name) const;
  [[nodiscard]] QList<const FunctionInfo *> functions(const QString &name) const;
  // Foreign keys between two tables, in either direction.
  [[nodiscard]] QList<const ForeignKey *> keysBetween(const QString &a, const QString &b) const;
  [[nodiscard]] QList<const ForeignKey *> keysFrom(const QString &table) const;

  // For tests: build a cache by hand.
  void addTable(TableInfo table);
  void addForeignKey(ForeignKey key);
  void addFunction(FunctionInfo function);

 private:
  QHash<QString, TableInfo> tables_;
  QList<ForeignKey> foreignKeys_;
  QHash<QString, QList<FunctionInfo>> functions_;
};

QString quoteIdentifier(const QString &name);

}  // namespace velatto::backend
