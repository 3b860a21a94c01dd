/*
 * Converts libpq results into the gateway's own value types and opens blocking connections. Error
 * fields become a PgError, result sets become PgRows of nullable text values, and new connections
 * have server notices discarded.
 */
#include "gateway/db/pg_types.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace velatto::backend {

namespace {

// Notice processor that does nothing; openPgConnection installs it on each new connection.
void ignoreNotice(void *, const char *) {}

// Gives an empty QString when libpq has no such field (a null pointer), so callers can test
// isEmpty.
QString field(const PGresult *result, int code) {
  const char *value = PQresultErrorField(result, code);
  return value ? QString::fromUtf8(value) : QString();
}

}  // namespace

PgError PgError::fromResult(const PGresult *result) {
  PgError error;
  error.sqlState = field(result, PG_DIAG_SQLSTATE).toLatin1();
  error.message = field(result, PG_DIAG_MESSAGE_PRIMARY);
  error.detail = field(result, PG_DIAG_MESSAGE_DETAIL);
  error.hint = field(result, PG_DIAG_MESSAGE_HINT);
  // With no primary message field, libpq's whole error text is used instead, trimmed of its
  // trailing newline.
  if (error.message.isEmpty())
    error.message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
  // A result without a SQLSTATE gets the same code connection() uses, so sqlState is never empty.
  if (error.sqlState.isEmpty()) error.sqlState = "08006";
  return error;
}

PgError PgError::connection(const QString &message) {
  return PgError{"08006", message, {}, {}};
}

PgRows PgRows::fromResult(const PGresult *result) {
  PgRows rows;
  const int fieldCount = PQnfields(result);
  const int rowCount = PQntuples(result);
  rows.columns.reserve(fieldCount);
  for (int c = 0; c < fieldCount; ++c) rows.columns.append(QByteArray(PQfname(result, c)));
  rows.rows.reserve(rowCount);
  for (int r = 0; r < rowCount; ++r) {
    QList<std::optional<QByteArray>> row;
    row.reserve(fieldCount);
    for (int c = 0; c < fieldCount; ++c) {
      if (PQgetisnull(result, r, c)) {
        row.append(std::nullopt);
      } else {
        row.append(QByteArray(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
      }
    }
    rows.rows.append(std::move(row));
  }
  // PQcmdTuples takes a non-const pointer, hence the const_cast. An empty count string makes
  // affectedRows the number of returned rows.
  const char *affected = PQcmdTuples(const_cast<PGresult *>(result));
  rows.affectedRows = (affected && *affected) ? std::atoll(affected) : rowCount;
  return rows;
}

// An out-of-range row or column gives nullopt, the same as a SQL null.
std::optional<QByteArray> PgRows::value(qsizetype row, qsizetype column) const {
  if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size())
    return std::nullopt;
  return rows[row][column];
}

// Null and out-of-range both become an empty byte array.
QByteArray PgRows::text(qsizetype row, qsizetype column) const {
  return value(row, column).value_or(QByteArray());
}

// -1 when no column has that name; with duplicate names the first wins.
qsizetype PgRows::columnIndex(const QByteArray &name) const {
  return columns.indexOf(name);
}

// On a failed connect the message is copied before PQfinish frees the connection it lives in.
std::expected<PGconn *, QString> openPgConnection(const QByteArray &connInfo) {
  PGconn *connection = PQconnectdb(connInfo.constData());
  if (PQstatus(connection) != CONNECTION_OK) {
    QString message = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    PQfinish(connection);
    return std::unexpected(std::move(message));
  }
  PQsetNoticeProcessor(connection, ignoreNotice, nullptr);
  return connection;
}

}  // namespace velatto::backend
