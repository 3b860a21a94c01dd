/*
 * Serves POST /rest/v1/rpc/<function>. handle() runs the checks in order: API key and caller,
 * method, body media type, query string and preferences. Each check answers with an error reply on
 * failure. The SQL is then built, throttling applies to the maintenance password function, and
 * FaultSwitch may fail the call before run() executes it with the caller's identity. run() shapes
 * the result as 204, a row-set reply or a single JSON value.
 */
#include "gateway/rest/rpc_routes.h"

#include "gateway/auth/caller.h"
#include "gateway/devtools/fault_switch.h"
#include "gateway/rest/body_media_type.h"
#include "gateway/rest/query_parser.h"
#include "gateway/rest/request_preferences.h"
#include "gateway/rest/result_reply.h"
#include "gateway/rest/sql_builder.h"

namespace velatto::backend {

namespace {

// A fixed account key makes every caller share one overall guess budget for the maintenance
// password. The peer address gives each address its own budget on top of that.
const QString kMaintenanceAccount = QStringLiteral("maintenance");

}  // namespace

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
  if (auto refused = refuseUnsupportedBody(request)) co_return restErrorReply(*refused);
  const auto query = QueryParser::parse(request.queryItems());
  if (!query) co_return restErrorReply(query.error());
  const auto preferences = RequestPreferences::from(request);
  if (!preferences) co_return restErrorReply(preferences.error());

  const SqlBuilder builder(context_.schema, context_.config.maxRows);
  // The statement is built before throttling, so a malformed call is rejected without using up a
  // guess.
  const auto built = builder.call(function, *query, request.body, preferences->readOptions());
  if (!built) co_return restErrorReply(built.error());
  // The maintenance password is open to anonymous callers and each check is a bcrypt: guesses
  // are throttled overall and per address, with the API gateway's 429.
  const bool guess = function == QLatin1String("validate_maintenance_password");
  if (guess) {
    // On refusal, the error carries the seconds to wait, which go into Retry-After.
    if (const auto taken = context_.guesses.take(GuessLimits::Kind::MaintenancePassword,
                                                 kMaintenanceAccount, request.peerAddress);
        !taken) {
      co_return HttpReply::json(429, QJsonObject{{"message", "API rate limit exceeded"}})
          .withHeader("Retry-After", QByteArray::number(taken.error()));
    }
  }
  FaultSwitch faults(context_);
  const QString target = QStringLiteral("rpc:") + function;
  // A Fail fault answers without touching the database. Any other armed fault lets the real call
  // run and is then applied to its reply.
  const std::optional<InjectedFault> fault = co_await faults.count(target);
  if (fault == InjectedFault::Fail) co_return FaultSwitch::failure(target);
  HttpReply reply = co_await run(request, function, *caller, *built, *preferences);
  if (fault) reply = FaultSwitch::afterRunning(*fault, std::move(reply));
  co_return reply;
}

QCoro::Task<HttpReply> RpcRoutes::run(const HttpRequest &request, const QString &function,
                                      const Caller &caller, const BuiltStatement &built,
                                      const RequestPreferences &preferences) {
  // This repeats the check from handle() because run() gets only the function name.
  const bool guess = function == QLatin1String("validate_maintenance_password");
  // (The list is built before co_await: GCC 12 rejects initializer lists inside it.)
  QList<PgStatement> statements{built.statement};
  // Exactly one statement is sent, so first() holds its rows.
  const auto outcome = co_await runAsCaller(context_.pool, caller, std::move(statements));
  if (!outcome)
    co_return restErrorReply(RestError::fromDatabase(outcome.error(), caller.isAnonymous()));
  const PgRows &rows = outcome->first();
  // The body column holds the JSON text of the function's value, so a correct password reads as
  // "true". Only then is a success reported to the guess limits.
  if (guess && rows.text(0, rows.columnIndex("body")) == "true") {
    context_.guesses.succeeded(GuessLimits::Kind::MaintenancePassword, kMaintenanceAccount,
                               request.peerAddress);
  }
  // Void functions answer 204 with no body. Set results go through rowsReply for Content-Range and
  // 206 or 416. Scalars and single rows send the body as it is, or null.
  if (built.returnsVoid) co_return HttpReply::empty(204);
  if (built.returnsSet) co_return rowsReply(rows, built.offset, preferences);
  co_return restJson(200, rows.value(0, rows.columnIndex("body")).value_or(QByteArray("null")),
                     preferences.singleObject);
}

}  // namespace velatto::backend
