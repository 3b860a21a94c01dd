#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

struct pg_result;
struct pg_conn;

namespace velatto::backend {

// A server error as PostgreSQL reports it: the SQLSTATE and the human fields.
struct PgError {
  QByteArray sqlState;
  QString message;
  QString detail;
  QString hint;

  static PgError fromResult(const pg_result *result);
  static PgError connection(const QString &message);
};

// One statement's rows, all values in text format (null stays distinct from empty).
struct PgRows {
  QList<QByteArray> columns;
  QList<QList<std::optional<QByteArray>>> rows;
  qint64 affectedRows = 0;

  static PgRows fromResult(const pg_result *result);
  [[nodiscard]] std::optional<QByteArray> value(qsizetype row, qsizetype column) const;
  [[nodiscard]] QByteArray text(qsizetype row, qsizetype column) const;
  [[nodiscard]] qsizetype columnIndex(const QByteArray &name) const;
};

// A statement with positional parameters ($1, $2, ...) sent in text format with inferred types.
struct PgStatement {
  QByteArray sql;
  QList<std::optional<QByteArray>> params;
};

using PgOutcome = std::expected<QList<PgRows>, PgError>;

// A blocking connect with server notices silenced (they would go to stderr); the connection is
// closed again when it fails, and the error is libpq's text.
std::expected<pg_conn *, QString> openPgConnection(const QByteArray &connInfo);

}  // namespace velatto::backend
