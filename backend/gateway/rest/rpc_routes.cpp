#include "gateway/rest/rpc_routes.h"

#include "gateway/auth/caller.h"
#include "gateway/rest/query_parser.h"
#include "gateway/rest/request_preferences.h"
#include "gateway/rest/result_reply.h"
#include "gateway/rest/sql_builder.h"

namespace velatto::backend {

QCoro::Task<HttpReply> RpcRoutes::handle(const HttpRequest &request, const QString &function) {
  const CallerResolver callers(context_);
  if (auto rejected = callers.rejectWithoutApiKey(request)) co_return *rejected;
  const auto caller = callers.resolve(request);
  if (!caller) co_return restErrorReply(caller.error());
  if (request.method != "POST") {
    co_return restErrorReply(RestError{405, QByteArray("PGRST101"),
                                       QStringLiteral("Only POST calls are served for functions"),
                                       std::nullopt, std::nullopt});
  }
  const auto query = QueryParser::parse(request.queryItems());
  if (!query) co_return restErrorReply(query.error());
  const auto preferences = RequestPreferences::from(request);
  if (!preferences) co_return restErrorReply(preferences.error());

  const SqlBuilder builder(context_.schema, context_.config.maxRows);
  const auto built = builder.call(function, *query, request.body, preferences->readOptions());
  if (!built) co_return restErrorReply(built.error());
  // (The list is built before co_await: GCC 12 rejects initializer lists inside it.)
  QList<PgStatement> statements{built->statement};
  const auto outcome = co_await runAsCaller(context_.pool, *caller, std::move(statements));
  if (!outcome)
    co_return restErrorReply(RestError::fromDatabase(outcome.error(), caller->isAnonymous()));
  const PgRows &rows = outcome->first();
  if (built->returnsVoid) co_return HttpReply::empty(204);
  if (built->returnsSet) co_return rowsReply(rows, built->offset, *preferences);
  co_return restJson(200, rows.value(0, rows.columnIndex("body")).value_or(QByteArray("null")),
                     preferences->singleObject);
}

}  // namespace velatto::backend
