#pragma once

#include "gateway/db/pg_types.h"
#include "gateway/db/schema_cache.h"
#include "gateway/rest/query_model.h"
#include "gateway/rest/rest_error.h"

#include <expected>

namespace velatto::backend {

struct ReadOptions {
  bool singleObject = false;          // Accept: application/vnd.pgrst.object+json
  bool exactCount = false;            // Prefer: count=exact
  std::optional<qint64> rangeOffset;  // Range: first-last
  std::optional<qint64> rangeLimit;
};

// (`return=headers-only` is not served: like any unknown preference it is ignored, never echoed.)
enum class ReturnMode { Minimal, Representation };
enum class ConflictMode { None, MergeDuplicates, IgnoreDuplicates };

struct WriteOptions {
  ReturnMode returnMode = ReturnMode::Minimal;
  ConflictMode conflict = ConflictMode::None;
  bool singleObject = false;
};

// The statement answering a request. Unless `returnsRows` is false (a write that returns
// nothing), it yields one row: `total` (exact count or null), `page_count` and `body` (the JSON
// text of the answer).
struct BuiltStatement {
  PgStatement statement;
  qint64 offset = 0;
  bool returnsRows = true;
  bool returnsVoid = false;
  bool returnsSet = false;
};

// Turns a parsed request into one parameterised statement. Every table, column, relationship
// and function name is looked up in the schema cache and quoted; every value is a parameter.
class SqlBuilder {
 public:
  SqlBuilder(const SchemaCache &schema, int maxRows) : schema_(schema), maxRows_(maxRows) {}

  std::expected<BuiltStatement, RestError> read(const QString &table, const QueryRequest &query,
                                                const ReadOptions &options) const;
  std::expected<BuiltStatement, RestError> insert(const QString &table, const QueryRequest &query,
                                                  const QByteArray &body,
                                                  const WriteOptions &options) const;
  std::expected<BuiltStatement, RestError> update(const QString &table, const QueryRequest &query,
                                                  const QByteArray &body,
                                                  const WriteOptions &options) const;
  std::expected<BuiltStatement, RestError> remove(const QString &table, const QueryRequest &query,
                                                  const WriteOptions &options) const;
  std::expected<BuiltStatement, RestError> call(const QString &function, const QueryRequest &query,
                                                const QByteArray &body,
                                                const ReadOptions &options) const;

 private:
  const SchemaCache &schema_;
  int maxRows_;
};

}  // namespace velatto::backend
