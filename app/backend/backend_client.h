#pragma once

#include "app/backend/failure_reporter.h"
#include "app/backend/http_transport.h"
#include "app/backend/postgrest_query.h"
#include "app/backend/staff_auth.h"
#include "app/backend/token_selector.h"
#include "app/platform/window_event_bus.h"

#include <QJsonArray>

namespace velatto::backend {

// One client of the backend. Two instances share this layer:
// - the staff client sends with the staff session's token (refreshed when about to end) or the
//   anonymous key, then applies failure reporting;
// - the shared client selects the bearer per request (TokenSelector), resends once with a
//   replacement token after a 401, raises `session-expired` when nothing helps, tolerates the
//   expected statuses and captures row-level-security refusals of writes.
// Every call is awaitable and answers a value or the backend error object.
class BackendClient {
 public:
  enum class Kind { Staff, Shared };

  // Reads by a list of ids go in batches of this many ids; large reads in pages of this many rows.
  static constexpr qsizetype kIdBatch = 200;
  static constexpr qint64 kPageSize = 1000;
  static inline const QString kSessionExpiredMessage =
      QStringLiteral("Sua sessão expirou. Por favor, faça login novamente.");

  struct Parts {
    const platform::RuntimeConfig &config;
    HttpTransport &transport;
    FailureReporter &failures;
    StaffAuth &staffAuth;
    TokenSelector &selector;
    CustomerTokenStore &customerTokens;
    CustomerTokenRefresher &customerRefresher;
    platform::WindowEventBus &events;
    platform::Clock &clock;
  };

  BackendClient(Kind kind, Parts parts);

  [[nodiscard]] Kind kind() const { return kind_; }

  // The whole request path for an already-built request (credentials are added here).
  QCoro::Task<HttpReply> send(HttpRequest request);

  // Tables.
  QCoro::Task<BackendResult<QueryResult>> run(TableQuery query);
  QCoro::Task<BackendResult<QJsonArray>> rows(TableQuery query);
  QCoro::Task<BackendResult<QJsonObject>> one(TableQuery query);
  QCoro::Task<BackendResult<std::optional<QJsonObject>>> maybeOne(TableQuery query);
  QCoro::Task<BackendResult<qint64>> count(TableQuery query);
  // The query once per batch of 200 ids (filter `column` in the batch), rows concatenated.
  QCoro::Task<BackendResult<QJsonArray>> rowsByIds(TableQuery query, QString column,
                                                   QStringList ids);
  // Every row, read in pages of 1000 until a short page. Give the query a stable order.
  QCoro::Task<BackendResult<QJsonArray>> allRows(TableQuery query);

  // Database functions.
  QCoro::Task<BackendResult<QJsonValue>> rpc(RpcCall call);
  QCoro::Task<BackendResult<QJsonValue>> rpc(QString function, QJsonObject params = {}) {
    return rpc(RpcCall(std::move(function), std::move(params)));
  }

  // Edge functions: POST /functions/v1/<name> with a JSON body. A reply that is not 2xx is an
  // error whose `body` holds the reply's JSON; an HTML page in place of JSON is a gateway failure.
  // With `timeout` the call gives up after that long on the core's clock (`tempo_esgotado`).
  QCoro::Task<BackendResult<QJsonValue>> invoke(
      QString function, QJsonValue body = QJsonObject{}, HttpHeaders headers = {},
      std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // Storage: removes objects from a bucket.
  QCoro::Task<BackendResult<QJsonValue>> removeObjects(QString bucket, QStringList paths);

 private:
  QCoro::Task<std::optional<QString>> replacementAfterUnauthorized(const BearerChoice &used);

  Kind kind_;
  Parts parts_;
};

}  // namespace velatto::backend
