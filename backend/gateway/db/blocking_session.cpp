/*
 * Runs SQL synchronously over one libpq connection the session owns and turns each result into
 * rows or an error; the connection is closed when the session is destroyed.
 */
#include "gateway/db/blocking_session.h"

#include <libpq-fe.h>

#include <vector>

namespace velatto::backend {

namespace {

// Both tuples and command-complete count as success; any other status becomes an error. The result
// is cleared here, so the rows or error must already hold their own copies.
std::expected<PgRows, PgError> collect(PGresult *result) {
  const ExecStatusType status = PQresultStatus(result);
  std::expected<PgRows, PgError> outcome =
      (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
          ? std::expected<PgRows, PgError>(PgRows::fromResult(result))
          : std::unexpected(PgError::fromResult(result));
  PQclear(result);
  return outcome;
}

}  // namespace

std::expected<std::unique_ptr<BlockingSession>, QString> BlockingSession::open(
    const QByteArray &connInfo) {
  auto connection = openPgConnection(connInfo);
  if (!connection) return std::unexpected(connection.error());
  return std::unique_ptr<BlockingSession>(new BlockingSession(*connection));
}

BlockingSession::~BlockingSession() {
  PQfinish(connection_);
}

std::expected<PgRows, PgError> BlockingSession::execute(const QByteArray &sql) {
  return collect(PQexec(connection_, sql.constData()));
}

std::expected<PgRows, PgError> BlockingSession::execute(const PgStatement &statement) {
  std::vector<const char *> values;
  // An empty optional becomes a null pointer, which libpq sends as SQL NULL. All parameters go as
  // text, and the server infers their types.
  for (const auto &param : statement.params) values.push_back(param ? param->constData() : nullptr);
  return collect(PQexecParams(connection_, statement.sql.constData(),
                              static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                              nullptr, 0));
}

}  // namespace velatto::backend
