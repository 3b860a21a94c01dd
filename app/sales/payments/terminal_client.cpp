/*
 * Runs card-terminal charges for the configured provider. request starts a charge, status reads
 * its state, cancel asks the provider to undo it, and wait polls status on the clock until an
 * outcome. SuperTEF calls go through one proxy function chosen by an "action" field. Stone uses
 * two functions to charge and cancel, and reads the pedidos row for status. setConfig has to come
 * first, because each call checks configured() before doing anything. Each wait records a
 * generation number; stop() and cancel() raise it, so an older wait returns at its next check.
 */
#include "app/sales/payments/terminal_client.h"

#include "app/sales/payments/payment_methods.h"

#include <QJsonArray>
#include <QPointer>

namespace velatto::sales {

namespace {

const QString kNotConfigured = QStringLiteral("TEF não configurado");
const QString kUnsupported = QStringLiteral("Provider não suportado");
const QString kSuperTef = QStringLiteral("supertef");
const QString kStone = QStringLiteral("stone_connect");

// uncertain is set only by callers whose request may have reached the terminal.
TerminalRequestResult failed(const QString &provider, const QString &error,
                             bool uncertain = false) {
  TerminalRequestResult result;
  result.provider = provider;
  result.error = error;
  result.uncertain = uncertain;
  return result;
}

// A status read or a cancel of a SuperTEF payment. A request that got no answer has no payment id
// yet: it is found by its order id.
QJsonObject superTefFollowUp(const char *action, const QString &tenantId, const QString &token,
                             const QString &paymentId, const QString &orderId) {
  // payment_uniqueid is sent even when it is empty.
  QJsonObject body{{"action", QString::fromLatin1(action)},
                   {"tenant_id", tenantId},
                   {"api_token", token},
                   {"payment_uniqueid", paymentId}};
  // With no payment id (a request that got no answer), order_id is added so the proxy can find the
  // charge by it.
  if (paymentId.isEmpty()) body.insert("order_id", orderId);
  return body;
}

// Collects every non-blank string at any depth, trimmed, in array order and in the object's key
// order. Numbers, bools and nulls are skipped. For example, {"a":["x"," "],"b":"y"} gives
// ["x","y"].
void flatten(const QJsonValue &value, QStringList &into) {
  if (value.isArray()) {
    for (const auto &item : value.toArray()) flatten(item, into);
  } else if (value.isObject()) {
    const auto object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) flatten(it.value(), into);
  } else if (value.isString() && !value.toString().trimmed().isEmpty()) {
    into << value.toString().trimmed();
  }
}

// An answer the function refused with a JSON body still tells what happened.
std::optional<QJsonObject> answerOf(const backend::BackendResult<QJsonValue> &call) {
  // On success, a non-object value becomes an empty object. A failed call that carries an object
  // body gives that body, so its success and error fields are read like a normal answer.
  if (call) return call->toObject();
  if (call.error().body.isObject()) return call.error().body.toObject();
  return std::nullopt;
}

// A time-out, a network error or an HTTP status of 500 or above counts as unanswered. A 4xx means
// the server did answer.
bool unanswered(const backend::BackendResult<QJsonValue> &call) {
  if (call) return false;
  const auto &code = call.error().code;
  return code == backend::BackendError::kTimeout || code == backend::BackendError::kNetwork ||
         call.error().status >= 500;
}

}  // namespace

TerminalStatus TerminalStatus::failure(const QString &message) {
  TerminalStatus status;
  status.message = message;
  return status;
}

// "details" wins over "error": for example, {"details":{"amount":["too low"]},"error":"bad"} gives
// "too low".
QString superTefRefusal(const QJsonObject &answer, const QString &fallback) {
  QStringList parts;
  flatten(answer.value("details"), parts);
  if (!parts.isEmpty()) return parts.join(u' ');
  const QString error = answer.value("error").toString();
  return error.isEmpty() ? fallback : error;
}

TerminalClient::TerminalClient(SalesBackend backend, platform::Clock &clock, QObject *parent)
    : QObject(parent), backend_(backend), clock_(clock) {}

void TerminalClient::setConfig(const QString &tenantId, const TefConfig &config) {
  tenantId_ = tenantId;
  config_ = config;
}

QCoro::Task<TerminalRequestResult> TerminalClient::request(TerminalRequest request) {
  // An unconfigured client reports provider "none". An unknown provider reports its own name with
  // kUnsupported.
  if (!config_.configured()) co_return failed(QStringLiteral("none"), kNotConfigured);
  if (config_.provider == kSuperTef) co_return co_await superTefRequest(std::move(request));
  if (config_.provider == kStone) co_return co_await stoneRequest(std::move(request));
  co_return failed(config_.provider, kUnsupported);
}

QCoro::Task<TerminalRequestResult> TerminalClient::superTefRequest(TerminalRequest request) {
  // Both credentials are checked before any call is made, so a missing one fails at once and is
  // never uncertain.
  if (config_.clienteChave.isEmpty())
    co_return failed(kSuperTef, QStringLiteral("Cliente não sincronizado no SuperTEF"));
  if (config_.apiToken.isEmpty())
    co_return failed(kSuperTef, QStringLiteral("Token do SuperTEF não configurado"));
  // A posId given in the request is used even when it is null. Without one, the default terminal's
  // id is used. With no active terminal, null is sent.
  QJsonValue posId = QJsonValue::Null;
  if (request.posId) {
    posId = *request.posId;
  } else if (const auto terminal = config_.defaultTerminal()) {
    posId = terminal->posId;
  }
  // An unknown method sends an empty transaction_type.
  const auto method = paymentMethod(request.formaPagamento);
  // The amount is in cents, and an installment count below 1 is sent as 1. The description
  // defaults to "Pedido " followed by the order id.
  const QJsonObject body{
      {"action", "request-payment"},
      {"tenant_id", tenantId_},
      {"api_token", config_.apiToken},
      {"cliente_chave", config_.clienteChave},
      {"pos_id", posId},
      {"transaction_type", method ? method->superTefType : QString()},
      {"installment_count", request.parcelas > 0 ? request.parcelas : 1},
      {"installment_type", 1},
      {"amount", request.valorCentavos},
      {"order_id", request.orderId},
      {"description", request.descricao.isEmpty() ? QStringLiteral("Pedido ") + request.orderId
                                                  : request.descricao},
      {"print_receipt", true}};
  const QString function = QStringLiteral("supertef-proxy");
  const auto call = co_await backend_.client.invoke(function, body, {}, kRequestTimeout);
  // A time-out is marked uncertain at once because the terminal may already be charging. status
  // can then find the charge by order id.
  if (!call && call.error().code == backend::BackendError::kTimeout) {
    co_return failed(kSuperTef,
                     QStringLiteral("Timeout: API SuperTEF não respondeu em 30 segundos"), true);
  }
  const auto answer = answerOf(call);
  // With no JSON body, unanswered decides uncertainty: a network error is uncertain, a plain 4xx
  // is not.
  if (!answer) {
    const QString message = call.error().message.isEmpty()
                                ? QStringLiteral("Erro ao solicitar pagamento")
                                : call.error().message;
    co_return failed(kSuperTef, message, unanswered(call));
  }
  // The answer may be the body of a failed call. A body reporting success counts as success;
  // otherwise, for example, a 502 with a JSON refusal is marked uncertain.
  if (answer->value("success").toBool()) {
    TerminalRequestResult result;
    result.success = true;
    result.provider = kSuperTef;
    result.paymentId = answer->value("payment_uniqueid").toString();
    result.message = answer->value("payment_message").toString();
    co_return result;
  }
  co_return failed(kSuperTef,
                   superTefRefusal(*answer, QStringLiteral("Erro ao criar pagamento no SuperTEF")),
                   unanswered(call));
}

QCoro::Task<TerminalRequestResult> TerminalClient::stoneRequest(TerminalRequest request) {
  // Only the terminal serial is checked; the Stone path uses no token or client key.
  if (config_.stoneTerminalSerial.isEmpty())
    co_return failed(kStone, QStringLiteral("Terminal Stone não configurado"));
  const auto method = paymentMethod(request.formaPagamento);
  const QJsonObject body{{"amount", request.valorCentavos},
                         {"paymentType", method ? method->stoneType : QString()},
                         {"installments", request.parcelas > 0 ? request.parcelas : 1},
                         {"terminalSerial", config_.stoneTerminalSerial},
                         {"pedidoId", request.orderId}};
  const QString function = QStringLiteral("processar-pagamento-terminal");
  const auto call = co_await backend_.client.invoke(function, body, {}, kRequestTimeout);
  const auto answer = answerOf(call);
  if (!answer) {
    const QString message = call.error().message.isEmpty()
                                ? QStringLiteral("Erro ao solicitar pagamento Stone")
                                : call.error().message;
    co_return failed(kStone, message, unanswered(call));
  }
  if (!answer->value("success").toBool()) {
    const QString error = answer->value("error").toString();
    co_return failed(kStone,
                     error.isEmpty() ? QStringLiteral("Erro ao criar ordem no Stone") : error,
                     unanswered(call));
  }
  TerminalRequestResult result;
  result.success = true;
  result.provider = kStone;
  // status and cancel later use this value as the pedidos id they read and the orderId they
  // cancel.
  result.paymentId = answer->value("orderId").toString();
  result.message = QStringLiteral("Pagamento enviado ao terminal");
  co_return result;
}

QCoro::Task<TerminalStatus> TerminalClient::status(QString paymentId, QString orderId) {
  if (!config_.configured()) co_return TerminalStatus::failure(kNotConfigured);
  if (config_.provider == kSuperTef) {
    if (config_.apiToken.isEmpty())
      co_return TerminalStatus::failure(QStringLiteral("Token não configurado"));
    const auto body =
        superTefFollowUp("check-payment", tenantId_, config_.apiToken, paymentId, orderId);
    const QString function = QStringLiteral("supertef-proxy");
    const auto call = co_await backend_.client.invoke(function, body, {}, kRequestTimeout);
    const auto answer = answerOf(call);
    // No answer, or an answer without success, fails. The message comes from the answer's error or
    // the call's error, else a generic text.
    if (!answer || !answer->value("success").toBool()) {
      QString message = answer ? answer->value("error").toString() : call.error().message;
      if (message.isEmpty()) message = QStringLiteral("Erro ao verificar status");
      co_return TerminalStatus::failure(message);
    }
    TerminalStatus status;
    status.success = true;
    // A missing payment_status gives -1, which maps to "erro" and to no flag.
    status.statusCode = answer->value("payment_status").toInt(-1);
    static const char *const kNames[] = {"solicitado", "processando", "aguardando", "aprovado",
                                         "cancelado"};
    // For example, code 4 picks kNames[3], "aprovado". Codes 0, 6 or -1 give "erro".
    status.status = status.statusCode >= 1 && status.statusCode <= 5
                        ? QString::fromLatin1(kNames[status.statusCode - 1])
                        : QStringLiteral("erro");
    status.message = answer->value("payment_message").toString();
    status.aprovado = status.statusCode == 4;
    status.cancelado = status.statusCode == 5;
    status.pendente = status.statusCode >= 1 && status.statusCode <= 3;
    const auto data = answer->value("payment").toObject().value("payment_data").toObject();
    // Card data is filled only when the answer's payment object has a non-empty payment_data.
    if (!data.isEmpty()) {
      status.dadosPagamento =
          PaymentData{data.value("nsu").toString(), data.value("authorization_code").toString(),
                      data.value("brand").toString(), data.value("cardholder_name").toString()};
    }
    co_return status;
  }
  if (config_.provider == kStone) {
    // For Stone, the status comes from the pedidos row whose id is paymentId; orderId is not used.
    auto query = backend::TableQuery::from(QStringLiteral("pedidos"));
    query.select(QStringLiteral("status,transaction_id,codigo_autorizacao"))
        .eq(QStringLiteral("id"), paymentId)
        .atMostOne();
    const auto row = co_await backend_.client.maybeOne(query);
    // A failed read and a missing row give the same failure.
    if (!row || !*row) co_return TerminalStatus::failure(QStringLiteral("Pedido não encontrado"));
    const QString order = (*row)->value("status").toString();
    TerminalStatus status;
    status.success = true;
    status.message = order;
    // "pago" maps to code 4, "cancelado" to 5, and any other order status to pending code 1. These
    // match the SuperTEF codes, so wait treats both providers alike.
    if (order == u"pago") {
      status.status = QStringLiteral("aprovado");
      status.statusCode = 4;
      status.aprovado = true;
    } else if (order == u"cancelado") {
      status.status = QStringLiteral("cancelado");
      status.statusCode = 5;
      status.cancelado = true;
    } else {
      status.status = QStringLiteral("aguardando");
      status.statusCode = 1;
      status.pendente = true;
    }
    // Only the authorization code comes from the row, and it is set even when empty.
    status.dadosPagamento = PaymentData{{}, (*row)->value("codigo_autorizacao").toString(), {}, {}};
    co_return status;
  }
  co_return TerminalStatus::failure(kUnsupported);
}

QCoro::Task<bool> TerminalClient::cancel(QString paymentId, QString orderId) {
  // The running wait is stopped first, even when cancel then returns false without calling
  // anything.
  stop();
  if (!config_.configured()) co_return false;
  if (config_.provider == kSuperTef) {
    if (config_.apiToken.isEmpty()) co_return false;
    const auto body =
        superTefFollowUp("cancel-payment", tenantId_, config_.apiToken, paymentId, orderId);
    const QString function = QStringLiteral("supertef-proxy");
    const auto call = co_await backend_.client.invoke(function, body, {}, kRequestTimeout);
    // True only when the call succeeded and its answer says success. A refusal body is not read
    // here.
    co_return call && call->toObject().value("success").toBool();
  }
  if (config_.provider == kStone) {
    // Stone cancels by the stored payment id; orderId is ignored.
    const QJsonObject body{{"orderId", paymentId}};
    const QString function = QStringLiteral("cancelar-pedido-terminal");
    const auto call = co_await backend_.client.invoke(function, body, {}, kRequestTimeout);
    co_return call && call->toObject().value("success").toBool();
  }
  co_return false;
}

QCoro::Task<WaitResult> TerminalClient::wait(QString paymentId, std::chrono::milliseconds limit,
                                             std::function<void(const TerminalStatus &)> observer) {
  // The QPointer detects the client being destroyed while the coroutine is suspended. It is
  // checked again after every co_await.
  QPointer<TerminalClient> self(this);
  // A later wait, stop() or cancel() changes waitGeneration_, and this wait then returns with its
  // default end, Stopped.
  const quint64 generation = ++waitGeneration_;
  const qint64 start = clock_.nowMs();
  int failures = 0;
  WaitResult result;
  for (;;) {
    if (!self || generation != waitGeneration_) co_return result;
    // The limit is checked before each read. For example, with a limit of 10 s, 3 s sleeps and
    // instant reads, reads happen at 0, 3, 6 and 9 s, and at 12 s it ends with TimeLimit and the 9
    // s status.
    if (clock_.nowMs() - start > limit.count()) {
      result.end = WaitEnd::TimeLimit;
      co_return result;
    }
    // orderId is not passed, so a wait follows the charge by payment id only.
    result.status = co_await status(paymentId);
    if (!self || generation != waitGeneration_) co_return result;
    // The observer sees every read, failed ones included, before the outcome is decided.
    if (observer) observer(result.status);
    if (!result.status.success) {
      // Only consecutive failures count. A successful read resets the count, so four failures,
      // then a success, then four more failures does not end the wait.
      if (++failures >= kFailedChecksLimit) {
        result.end = WaitEnd::FailedChecks;
        co_return result;
      }
    } else {
      failures = 0;
      if (result.status.aprovado) {
        result.end = WaitEnd::Approved;
        co_return result;
      }
      if (result.status.cancelado) {
        result.end = WaitEnd::Cancelled;
        co_return result;
      }
    }
    // The wait sleeps after every read that did not end it, including failed ones.
    co_await clock_.sleep(kPollInterval);
  }
}

}  // namespace velatto::sales
