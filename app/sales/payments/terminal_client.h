#pragma once

#include "app/platform/clock.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/payments/tef_config.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace velatto::sales {

struct TerminalRequest {
  qint64 valorCentavos = 0;
  QString formaPagamento;
  int parcelas = 1;
  QString orderId;
  QString descricao;
  // Absent: the default terminal; a null value: no terminal named; else a pos_id.
  std::optional<QJsonValue> posId;
};

struct TerminalRequestResult {
  bool success = false;
  QString paymentId;
  QString provider = QStringLiteral("none");
  QString message;  // on success
  QString error;    // on failure
  // The request may have reached the terminal although no answer came (time-out, network):
  // the charge has to be looked up before it can be called failed.
  bool uncertain = false;
};

struct PaymentData {
  QString nsu;
  QString autorizacao;
  QString bandeira;
  QString titular;
};

struct TerminalStatus {
  bool success = false;
  QString status = QStringLiteral("erro");
  int statusCode = -1;
  QString message;
  bool aprovado = false;
  bool cancelado = false;
  bool pendente = false;
  std::optional<PaymentData> dadosPagamento;

  static TerminalStatus failure(const QString &message);
};

// How a wait for the outcome of a charge ended.
enum class WaitEnd { Approved, Cancelled, TimeLimit, FailedChecks, Stopped };

struct WaitResult {
  WaitEnd end = WaitEnd::Stopped;
  TerminalStatus status;  // the last status read
};

// The card-terminal client of one sales screen: SuperTEF through `supertef-proxy`, Stone Connect
// through its two functions and the order row. Times come from the clock (tests run the limits
// at once).
class TerminalClient : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kRequestTimeout{30'000};
  static constexpr std::chrono::milliseconds kPollInterval{3'000};
  static constexpr int kFailedChecksLimit = 5;

  TerminalClient(SalesBackend backend, platform::Clock &clock, QObject *parent = nullptr);

  void setConfig(const QString &tenantId, const TefConfig &config);
  [[nodiscard]] const TefConfig &config() const { return config_; }

  QCoro::Task<TerminalRequestResult> request(TerminalRequest request);
  // By the provider's payment id, or (SuperTEF, after an unanswered request) by our order id.
  QCoro::Task<TerminalStatus> status(QString paymentId, QString orderId = {});
  // True when the provider confirmed the cancellation. Stops a running wait.
  QCoro::Task<bool> cancel(QString paymentId, QString orderId = {});
  // Reads the status at once and then every 3 s (one read at a time) until it is approved or
  // cancelled, the limit passes, five reads in a row fail, or stop() is called.
  QCoro::Task<WaitResult> wait(QString paymentId, std::chrono::milliseconds limit,
                               std::function<void(const TerminalStatus &)> observer = {});
  void stop() { ++waitGeneration_; }

 private:
  QCoro::Task<TerminalRequestResult> superTefRequest(TerminalRequest request);
  QCoro::Task<TerminalRequestResult> stoneRequest(TerminalRequest request);

  SalesBackend backend_;
  platform::Clock &clock_;
  QString tenantId_;
  TefConfig config_;
  quint64 waitGeneration_ = 0;
};

// The text of a refused SuperTEF request: its `details` flattened (a list, a text or an object
// of lists), else its `error`, else `fallback`.
[[nodiscard]] QString superTefRefusal(const QJsonObject &answer, const QString &fallback);

}  // namespace velatto::sales
