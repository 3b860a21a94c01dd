/*
 * Sends every backend request through one path, send, which adds the anonymous key and a bearer.
 * For the shared client, send also retries once after a 401. The table helpers build a TableQuery
 * or RpcCall into a request, send it, and let the query object read the reply. rowsByIds and
 * allRows repeat that per batch or page and concatenate the rows. Edge-function and storage calls
 * build their requests here and turn non-2xx replies into BackendError through errorFromReply.
 */
#include "app/backend/backend_client.h"

#include "app/backend/failure_rules.h"
#include "app/backend/token_rules.h"

#include <QJsonDocument>

namespace velatto::backend {

BackendClient::BackendClient(Kind kind, Parts parts) : kind_(kind), parts_(parts) {}

QCoro::Task<HttpReply> BackendClient::send(HttpRequest request) {
  // The apikey header always carries the anonymous key, whichever bearer is used.
  const auto anonKey = parts_.config.anonKey.toUtf8();
  request.setHeader("apikey", anonKey);

  if (kind_ == Kind::Staff) {
    const auto token = co_await parts_.staffAuth.accessTokenForRequest();
    // With no staff token the anonymous key doubles as the bearer.
    request.setHeader("Authorization", "Bearer " + (token ? token->toUtf8() : anonKey));
    auto reply = co_await parts_.transport.send(request);
    // The staff path never retries and only runs the general failure inspection.
    parts_.failures.inspect(request, reply);
    co_return reply;
  }

  const auto choice = co_await parts_.selector.select();
  request.setHeader("Authorization", "Bearer " + choice.bearer.toUtf8());
  auto reply = co_await parts_.transport.send(request);

  // A 401 for a request sent with the anonymous key is returned as is; only user tokens are worth
  // replacing.
  if (reply.status == 401 && choice.usesUserToken()) {
    const auto replacement = co_await replacementAfterUnauthorized(choice);
    // A replacement equal to the bearer just refused would fail the same way, so it counts as no
    // replacement.
    if (replacement && *replacement != choice.bearer) {
      request.setHeader("Authorization", "Bearer " + replacement->toUtf8());
      // The resent reply is returned as it comes, without the failure inspections below.
      co_return co_await parts_.transport.send(request);
    }
    // Reached when no different token was found. The customer tokens are cleared whatever the
    // bearer's source, and the page is told the session expired.
    parts_.customerTokens.clear();
    parts_.events.raise(platform::WindowEventBus::kSessionExpired,
                        QJsonObject{{QStringLiteral("message"), kSessionExpiredMessage}});
  }
  parts_.failures.inspect(request, reply);
  parts_.failures.inspectRefusedWrite(request, reply);
  co_return reply;
}

QCoro::Task<std::optional<QString>> BackendClient::replacementAfterUnauthorized(
    const BearerChoice &used) {
  // Example: a request sent with staff token A gets 401 while another request has already stored
  // token B. If B is still usable now, B is returned without a refresh call.
  if (used.source == BearerChoice::Source::Staff) {
    // Another request may already have refreshed the session; otherwise refresh it (once, shared
    // by every caller waiting) and use its new token.
    if (const auto stored = parts_.staffAuth.storedSession();
        stored && stored->accessToken != used.bearer && stored->isUsableAt(parts_.clock.nowMs()))
      co_return stored->accessToken;
    const auto refreshed = co_await parts_.staffAuth.refreshSession();
    if (refreshed) co_return refreshed->accessToken;
    co_return std::nullopt;
  }
  // If the customer refresh succeeds but no access token is stored, the code falls through to the
  // comparison below.
  if (co_await parts_.customerRefresher.refresh()) {
    if (auto stored = parts_.customerTokens.accessToken()) co_return stored;
  }
  // tokens::newerToken chooses between the stored token and the refused one using the
  // server-adjusted clock; the caller then drops a result equal to the refused bearer.
  co_return tokens::newerToken(parts_.customerTokens.accessToken(), used.bearer,
                               parts_.customerTokens.serverNowMs());
}

QCoro::Task<BackendResult<QueryResult>> BackendClient::run(TableQuery query) {
  const auto reply = co_await send(query.toRequest(parts_.config.backendUrl));
  co_return query.readReply(reply);
}

QCoro::Task<BackendResult<QJsonArray>> BackendClient::rows(TableQuery query) {
  const auto result = co_await run(std::move(query));
  if (!result) co_return std::unexpected(result.error());
  co_return result->data.toArray();
}

QCoro::Task<BackendResult<QJsonObject>> BackendClient::one(TableQuery query) {
  // Setting exactlyOne before sending leaves it to the query's reply reading to report zero or
  // several rows.
  query.exactlyOne();
  const auto result = co_await run(std::move(query));
  if (!result) co_return std::unexpected(result.error());
  co_return result->data.toObject();
}

QCoro::Task<BackendResult<std::optional<QJsonObject>>> BackendClient::maybeOne(TableQuery query) {
  query.atMostOne();
  const auto result = co_await run(std::move(query));
  if (!result) co_return std::unexpected(result.error());
  // Data that is not an object, as with no matching row, becomes an empty optional rather than an
  // error.
  if (!result->data.isObject()) co_return std::optional<QJsonObject>();
  co_return std::optional<QJsonObject>(result->data.toObject());
}

QCoro::Task<BackendResult<qint64>> BackendClient::count(TableQuery query) {
  query.countOnly();
  const auto result = co_await run(std::move(query));
  if (!result) co_return std::unexpected(result.error());
  // A reply without a count reads as 0.
  co_return result->count.value_or(0);
}

QCoro::Task<BackendResult<QJsonArray>> BackendClient::rowsByIds(TableQuery query, QString column,
                                                                QStringList ids) {
  QJsonArray all;
  // Example: 450 ids run three queries with 200, 200 and 50 ids. An empty list sends nothing and
  // returns an empty array.
  for (qsizetype start = 0; start < ids.size(); start += kIdBatch) {
    // Each batch filters a fresh copy, so the in-filters of earlier batches do not pile up on the
    // query.
    auto batch = query;
    batch.in(column, ids.mid(start, kIdBatch));
    const auto page = co_await rows(std::move(batch));
    // The first failing batch ends the call, and rows already collected are discarded.
    if (!page) co_return std::unexpected(page.error());
    for (const auto &row : *page) all.append(row);
  }
  co_return all;
}

QCoro::Task<BackendResult<QJsonArray>> BackendClient::allRows(TableQuery query) {
  QJsonArray all;
  for (qint64 offset = 0;; offset += kPageSize) {
    auto page = query;
    // range is inclusive: offset 0 asks for rows 0 to 999, the next page for 1000 to 1999.
    page.range(offset, offset + kPageSize - 1);
    const auto result = co_await rows(std::move(page));
    if (!result) co_return std::unexpected(result.error());
    for (const auto &row : *result) all.append(row);
    // Example: 2500 rows take three requests (1000, 1000, 500). Exactly 2000 rows take a third
    // request that returns 0 rows.
    if (result->size() < kPageSize) break;
  }
  co_return all;
}

QCoro::Task<BackendResult<QJsonValue>> BackendClient::rpc(RpcCall call) {
  const auto reply = co_await send(call.toRequest(parts_.config.backendUrl));
  const auto result = call.readReply(reply);
  if (!result) co_return std::unexpected(result.error());
  co_return result->data;
}

QCoro::Task<BackendResult<QJsonValue>> BackendClient::invoke(
    QString function, QJsonValue body, HttpHeaders headers,
    std::optional<std::chrono::milliseconds> timeout) {
  HttpRequest request;
  request.method = "POST";
  request.url = QUrl(parts_.config.backendUrl + QStringLiteral("/functions/v1/") + function);
  request.headers = std::move(headers);
  // A Content-Type given by the caller is kept; otherwise JSON is assumed.
  if (!request.header("Content-Type")) request.setHeader("Content-Type", "application/json");
  request.body = compactJson(body);
  request.timeout = timeout;
  const auto reply = co_await send(std::move(request));
  // errorFromReply keeps the reply's JSON in the error's body, so callers can read the function's
  // own error fields.
  if (!reply.isSuccess()) co_return std::unexpected(errorFromReply(reply));
  co_return jsonBody(reply);
}

QCoro::Task<BackendResult<QJsonValue>> BackendClient::removeObjects(QString bucket,
                                                                    QStringList paths) {
  HttpRequest request;
  request.method = "DELETE";
  request.url = QUrl(parts_.config.backendUrl + QStringLiteral("/storage/v1/object/") + bucket);
  request.setHeader("Content-Type", "application/json");
  // The storage delete takes the object paths as a JSON body under `prefixes`, sent with DELETE.
  request.body =
      QJsonDocument(QJsonObject{{QStringLiteral("prefixes"), QJsonArray::fromStringList(paths)}})
          .toJson(QJsonDocument::Compact);
  const auto reply = co_await send(std::move(request));
  if (!reply.isSuccess()) co_return std::unexpected(errorFromReply(reply));
  co_return jsonBody(reply);
}

}  // namespace velatto::backend
