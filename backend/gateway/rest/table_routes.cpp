/*
 * Serves table requests under one caller identity. handle checks the API key, resolves the caller,
 * and parses the query string and preferences; for POST and PATCH it also refuses unsupported
 * bodies. It then picks the SqlBuilder method by HTTP verb. Reads go straight to run, while writes
 * first consult FaultSwitch under the target "table:<name>", which can fail the request or rewrite
 * the reply afterwards. run executes the single built statement and shapes the reply.
 */
#include "gateway/rest/table_routes.h"

#include "gateway/auth/caller.h"
#include "gateway/devtools/fault_switch.h"
#include "gateway/rest/body_media_type.h"
#include "gateway/rest/query_parser.h"
#include "gateway/rest/request_preferences.h"
#include "gateway/rest/result_reply.h"
#include "gateway/rest/sql_builder.h"

namespace velatto::backend {

QCoro::Task<HttpReply> TableRoutes::handle(const HttpRequest &request, const QString &table) {
  const CallerResolver callers(context_);
  if (auto rejected = callers.rejectWithoutApiKey(request)) co_return *rejected;
  const auto caller = callers.resolve(request);
  if (!caller) co_return restErrorReply(caller.error());
  const auto query = QueryParser::parse(request.queryItems());
  if (!query) co_return restErrorReply(query.error());
  const auto preferences = RequestPreferences::from(request);
  if (!preferences) co_return restErrorReply(preferences.error());

  if (request.method == "POST" || request.method == "PATCH") {
    if (auto refused = refuseUnsupportedBody(request)) co_return restErrorReply(*refused);
  }

  const SqlBuilder builder(context_.schema, context_.config.maxRows);
  // Starts as an error so every branch below must either assign it or return.
  std::expected<BuiltStatement, RestError> built = std::unexpected(RestError{});
  // Only POST raises this to 201; PATCH and DELETE keep 200.
  int successStatus = 200;
  const QByteArray &method = request.method;
  if (method == "GET" || method == "HEAD") {
    built = builder.read(table, *query, preferences->readOptions());
  } else if (method == "POST") {
    built = builder.insert(table, *query, request.body, preferences->writeOptions());
    successStatus = 201;
  } else if (method == "PATCH") {
    built = builder.update(table, *query, request.body, preferences->writeOptions());
  } else if (method == "DELETE") {
    built = builder.remove(table, *query, preferences->writeOptions());
  } else {
    co_return restErrorReply(
        RestError{405, QByteArray("PGRST117"),
                  QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(method)),
                  std::nullopt, std::nullopt});
  }
  if (!built) co_return restErrorReply(built.error());

  // Reads bypass the fault switch, so only writes count against armed faults.
  if (method == "GET" || method == "HEAD")
    co_return co_await run(request, *caller, *built, *preferences, successStatus);
  FaultSwitch faults(context_);
  const QString target = QStringLiteral("table:") + table;
  // The fault is counted before the statement runs, so a Fail fault answers without touching the
  // database.
  const std::optional<InjectedFault> fault = co_await faults.count(target);
  if (fault == InjectedFault::Fail) co_return FaultSwitch::failure(target);
  HttpReply reply = co_await run(request, *caller, *built, *preferences, successStatus);
  // Any other fault is applied to the reply the real write produced.
  if (fault) reply = FaultSwitch::afterRunning(*fault, std::move(reply));
  co_return reply;
}

QCoro::Task<HttpReply> TableRoutes::run(const HttpRequest &request, const Caller &caller,
                                        const BuiltStatement &built,
                                        const RequestPreferences &preferences, int successStatus) {
  const QByteArray &method = request.method;
  // (The list is built before co_await: GCC 12 rejects initializer lists inside it.)
  QList<PgStatement> statements{built.statement};
  // Only one statement is sent, so only the first result set is read below.
  const auto outcome = co_await runAsCaller(context_.pool, caller, std::move(statements));
  if (!outcome)
    co_return restErrorReply(RestError::fromDatabase(outcome.error(), caller.isAnonymous()));
  const PgRows &rows = outcome->first();

  if (method == "GET" || method == "HEAD") co_return rowsReply(rows, built.offset, preferences);

  const QByteArray applied = preferences.applied();
  HttpReply reply;
  // successStatus is not used in the else branch: a write that returns nothing gets 201 for POST
  // and 204 for PATCH or DELETE.
  if (built.returnsRows) {
    // A null or missing body cell falls back to an empty JSON array.
    reply =
        restJson(successStatus, rows.value(0, rows.columnIndex("body")).value_or(QByteArray("[]")),
                 preferences.singleObject);
  } else {
    reply = HttpReply::empty(method == "POST" ? 201 : 204);
  }
  const qint64 affected = built.returnsRows
                              ? rows.text(0, rows.columnIndex("page_count")).toLongLong()
                              : rows.affectedRows;
  reply.withHeader("Content-Range", "*/" + (preferences.exactCount ? QByteArray::number(affected)
                                                                   : QByteArray("*")));
  // The header is sent only when at least one preference is reported as applied.
  if (!applied.isEmpty()) reply.withHeader("Preference-Applied", applied);
  co_return reply;
}

}  // namespace velatto::backend
