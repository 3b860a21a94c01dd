#pragma once

#include "app/backend/customer_token_refresher.h"
#include "app/backend/customer_token_store.h"
#include "app/backend/http_transport.h"
#include "app/backend/staff_auth.h"

#include <QJsonValue>

#include <functional>

namespace velatto::backend {

struct EdgeCallOptions {
  bool requireAuth = true;
  // Skips the staff session and sends the customer token.
  bool forceJwt = false;
  HttpHeaders headers{};
};

// The answer of an edge-function call. `error` is null on success; otherwise the body's `error`,
// else its `details`, else "Erro " + status ("Não autenticado" without a token, "Erro de rede"
// without an answer).
struct EdgeCallResult {
  QJsonValue data{};  // the reply's JSON, null when it was not JSON
  QJsonValue error{};
  int status = 0;
  QByteArray body{};  // the reply as it came (an HTML error page is told apart by it)

  [[nodiscard]] bool ok() const { return error.isNull() || error.isUndefined(); }
  [[nodiscard]] QString errorText() const;
};

// Calls edge functions that need the caller's identity: the staff token (or the customer token)
// goes in both `X-Auth-Token` and `Authorization`.
class EdgeFunctionCaller {
 public:
  static inline const QString kNotAuthenticated = QStringLiteral("Não autenticado");
  static inline const QString kNetworkError = QStringLiteral("Erro de rede");

  EdgeFunctionCaller(const platform::RuntimeConfig &config, HttpTransport &transport,
                     StaffAuth &staffAuth, CustomerTokenStore &customerTokens,
                     CustomerTokenRefresher &refresher, platform::Clock &clock);

  // `function` is a name under /functions/v1/ or a full address beginning with "http".
  QCoro::Task<EdgeCallResult> get(QString function, EdgeCallOptions options = {});
  QCoro::Task<EdgeCallResult> post(QString function, QJsonValue body, EdgeCallOptions options = {});
  QCoro::Task<EdgeCallResult> put(QString function, QJsonValue body, EdgeCallOptions options = {});
  QCoro::Task<EdgeCallResult> patch(QString function, QJsonValue body,
                                    EdgeCallOptions options = {});
  QCoro::Task<EdgeCallResult> remove(QString function, EdgeCallOptions options = {});

  // Called when the customer login ends because no token can be had.
  void setSessionExpiredHandler(std::function<void()> handler) {
    sessionExpired_ = std::move(handler);
  }

 private:
  QCoro::Task<EdgeCallResult> call(QByteArray method, QString function,
                                   std::optional<QJsonValue> body, EdgeCallOptions options,
                                   bool isRepeat);
  QCoro::Task<std::optional<QString>> freshCustomerToken();
  QCoro::Task<std::optional<QString>> tokenAfterRefresh(QString old);
  void endCustomerLogin();

  const platform::RuntimeConfig &config_;
  HttpTransport &transport_;
  StaffAuth &staffAuth_;
  CustomerTokenStore &customerTokens_;
  CustomerTokenRefresher &refresher_;
  platform::Clock &clock_;
  std::function<void()> sessionExpired_;
  bool sessionExpiredCalled_ = false;
};

}  // namespace velatto::backend
