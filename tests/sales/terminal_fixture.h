/*
 * A fake card-terminal backend for payment tests. It answers every request through answer, which
 * routes by URL path to the terminal configuration, the payment-fee RPC or the terminal proxy. The
 * proxy records each charge in charges under a generated id and logs every action in actions. It
 * moves a charge's state forward on each status read. A test therefore requests a payment, reads
 * its status one or more times, and then inspects the stored Charge. statusFailures is shared by
 * all charges and lets a test inject transient read failures.
 */
#pragma once

#include "backend_harness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <map>

// The tenant's card terminals behind a scripted transport, deciding each charge by the last two
// centavo digits of its amount, the way the local backend's simulator does (51 declined, 52
// stays pending, 53 refused with details, 54 no answer in time but charged, 55 status reads
// fail, 56 cancel refused, 57 502 with HTML, 58 unknown status code, 59 approved at once, 50 no
// answer and never settles; anything else approved on the second read).
namespace terminal_fixture {

using velatto::backend::HttpReply;
using velatto::backend::HttpRequest;

// One charge as the terminal sees it. Together, outcome and reads decide what each status read
// reports.
struct Charge {
  QString id;
  QString orderId;
  qint64 cents = 0;
  int outcome = 0;  // the last two centavo digits
  // Count of status reads so far. Both the approval rule and the decline rule wait for the second
  // read.
  int reads = 0;
  QString state = QStringLiteral("pendente");  // pendente, aprovado, recusado, cancelado
  int cancels = 0;
};

struct TerminalBackend {
  // Default configuration with a single active terminal marked as the default; tests may replace
  // it.
  QJsonObject tef{
      {"provider", "supertef"},
      {"ativo", true},
      {"api_token", "tok"},
      {"cliente_chave", "cli"},
      {"terminais",
       QJsonArray{QJsonObject{
           {"pos_id", 101}, {"nome", "Caixa 1"}, {"is_default", true}, {"ativo", true}}}}};
  QJsonObject fees;  // get_tenant_payment_fees answer; empty: {success: false}
  std::map<QString, Charge> charges;
  QStringList actions;     // every proxy action in order ("request-payment 10050", "check-payment")
  int statusFailures = 0;  // status reads to fail before the simulator answers again

  // Returns the charge only when exactly one exists, otherwise nullptr. A test that expects a
  // single charge then fails clearly when none or several were made.
  [[nodiscard]] const Charge *only() const {
    return charges.size() == 1 ? &charges.begin()->second : nullptr;
  }

  HttpReply answer(const HttpRequest &request) {
    const QString path = request.url.path();
    // The configuration is answered as a one-element array.
    if (path.endsWith("/tenant_tef_config")) {
      return velatto::testing::jsonReply(
          200, QJsonDocument(QJsonArray{tef}).toJson(QJsonDocument::Compact));
    }
    if (path.endsWith("/rpc/get_tenant_payment_fees")) {
      const QJsonObject answer = fees.isEmpty() ? QJsonObject{{"success", false}}
                                                : QJsonObject{{"success", true}, {"data", fees}};
      return velatto::testing::jsonReply(200, QJsonDocument(answer).toJson());
    }
    if (path.endsWith("/functions/v1/supertef-proxy"))
      return proxy(QJsonDocument::fromJson(request.body).object());
    // Any other path gets a 404, so an unexpected request shows up as a failure.
    return velatto::testing::jsonReply(404, R"({"message":"not here"})");
  }

 private:
  static HttpReply json(const QJsonObject &body) {
    return velatto::testing::jsonReply(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
  }

  HttpReply proxy(const QJsonObject &body) {
    const QString action = body.value("action").toString();
    if (action == u"request-payment") {
      // The amount is read in centavos. For example, 12351 gives outcome 51, which is later
      // declined.
      const auto cents = static_cast<qint64>(body.value("amount").toDouble());
      actions << action + u' ' + QString::number(cents);
      const int outcome = static_cast<int>(cents % 100);
      // Outcome 53 is refused before any charge is stored, so later lookups for that order find
      // nothing.
      if (outcome == 53) {
        return json(QJsonObject{
            {"success", false},
            {"error", "Requisição inválida"},
            {"details", QJsonObject{{"amount", QJsonArray{"Valor não aceito pelo terminal"}},
                                    {"pos_id", QJsonArray{"Terminal ocupado"}}}}});
      }
      Charge charge;
      // Ids count up from stf_1 by the number of stored charges. Charges are never removed here,
      // so each id is new.
      charge.id = QStringLiteral("stf_%1").arg(charges.size() + 1);
      charge.orderId = body.value("order_id").toString();
      charge.cents = cents;
      charge.outcome = outcome;
      // The charge is stored even when the reply below times out. Later reads or cancels by order
      // id can still find it.
      charges[charge.id] = charge;
      if (outcome == 54 || outcome == 50) {
        HttpReply late;
        late.timedOut = true;
        return late;
      }
      if (outcome == 57) {
        HttpReply page;
        page.status = 502;
        page.body = "<html><body><h1>502 Bad Gateway</h1></body></html>";
        // A non-JSON 502 page, for exercising how the caller handles an HTML error body.
        page.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/html"));
        return page;
      }
      return json(QJsonObject{{"success", true},
                              {"payment_uniqueid", charge.id},
                              {"payment_message", "Pagamento enviado ao terminal"}});
    }
    // Every action other than a payment request is logged by name only, with no amount.
    actions << action;
    Charge *charge = find(body);
    if (!charge)
      return json(QJsonObject{{"success", false}, {"error", "Pagamento não encontrado"}});
    if (action == u"cancel-payment") {
      ++charge->cancels;
      // Outcomes 56 and 50 refuse cancellation and leave the state unchanged, though cancels still
      // counts the attempt.
      if (charge->outcome == 56 || charge->outcome == 50) {
        return json(
            QJsonObject{{"success", false}, {"error", "Cancelamento recusado pelo terminal"}});
      }
      charge->state = QStringLiteral("cancelado");
      return json(QJsonObject{{"success", true}});
    }
    // The read is counted before any injected failure. A failed read therefore still advances the
    // schedule: after one failure, the next successful read is the second and approves.
    ++charge->reads;
    if (charge->outcome == 55 || statusFailures > 0) {
      // Each failed read uses up one of statusFailures, whatever the charge. Outcome 55 fails
      // every read, including after statusFailures reaches zero.
      if (statusFailures > 0) --statusFailures;
      return json(
          QJsonObject{{"success", false}, {"error", "Falha de comunicação com o terminal"}});
    }
    // Only pending charges move. Cancelled, approved and declined charges keep their state.
    if (charge->state == u"pendente") {
      const bool approves = charge->outcome != 51 && charge->outcome != 52 &&
                            charge->outcome != 56 && charge->outcome != 58 && charge->outcome != 50;
      // For example, outcome 12 reports code 1 on the first read and approves on the second.
      // Outcome 59 approves on the first read. Outcome 51 is declined on the second read. Outcomes
      // 52, 56, 58 and 50 stay pending.
      if ((approves && charge->reads >= 2) || charge->outcome == 59)
        charge->state = QStringLiteral("aprovado");
      else if (charge->outcome == 51 && charge->reads >= 2)
        charge->state = QStringLiteral("recusado");
    }
    // While still pending, the code tracks the read count: 1, then 2, then 3 from the third read
    // on.
    int code = charge->reads == 1 ? 1 : charge->reads == 2 ? 2 : 3;
    if (charge->state == u"aprovado") code = 4;
    if (charge->state == u"cancelado" || charge->state == u"recusado") code = 5;
    // Outcome 58 reports 9 whatever its state.
    if (charge->outcome == 58) code = 9;
    QJsonObject answer{{"success", true},
                       {"payment_status", code},
                       {"payment_message", code == 4 ? "Aprovado" : "Aguardando cartão"}};
    // Card details come only with an approval.
    if (code == 4) {
      answer.insert("payment",
                    QJsonObject{{"payment_data", QJsonObject{{"nsu", "000123"},
                                                             {"authorization_code", "AUT42"},
                                                             {"brand", "VISA"},
                                                             {"cardholder_name", "CLIENTE"}}}});
    }
    return json(answer);
  }

  // An explicit payment id wins. If that id is unknown, the result is nullptr with no fallback to
  // the order id. An empty order id never matches.
  Charge *find(const QJsonObject &body) {
    const QString id = body.value("payment_uniqueid").toString();
    if (!id.isEmpty()) {
      const auto it = charges.find(id);
      return it == charges.end() ? nullptr : &it->second;
    }
    const QString order = body.value("order_id").toString();
    for (auto &[key, charge] : charges) {
      if (!order.isEmpty() && charge.orderId == order) return &charge;
    }
    return nullptr;
  }
};

}  // namespace terminal_fixture
