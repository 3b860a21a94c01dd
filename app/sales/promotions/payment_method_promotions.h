#pragma once

#include "app/sales/access/sales_backend.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Payment-method promotions: a percentage off when the customer pays by PIX or credit card. They
// never change the counter's total; the summary's payment simulation shows them and a payment
// link's PIX and card totals are theirs.
namespace velatto::sales {

struct PaymentPromotionRow {
  QString promocaoId;
  QString nome;
  double prioridade = 0;
  bool acumulavel = false;
  QJsonValue descontoPercentual;  // as the backend gave it; non-numbers count 0
};

struct PaymentPromotionEntry {
  QString id;
  QString nome;
  double percentual = 0;
  double valor = 0;
  bool operator==(const PaymentPromotionEntry &) const = default;
};

struct PaymentMethodResult {
  double descontoTotal = 0;
  double totalFinal = 0;
  QList<PaymentPromotionEntry> promocoesAplicadas;
  bool operator==(const PaymentMethodResult &) const = default;
};

// The arithmetic for one method: rows by priority; any non-cumulative row leaves only the first
// row counting, otherwise the percentages add up; at most 100 %. Nothing is rounded.
[[nodiscard]] PaymentMethodResult paymentMethodDiscount(QList<PaymentPromotionRow> rows,
                                                        double total);
[[nodiscard]] QList<PaymentPromotionRow> paymentPromotionRows(const QJsonArray &rows);

// What the summary's payment simulation shows: each result only when it takes something off.
struct PaymentSimulation {
  std::optional<PaymentMethodResult> pix;
  std::optional<PaymentMethodResult> cartao;  // credit_card
  bool operator==(const PaymentSimulation &) const = default;
};

[[nodiscard]] QJsonObject toJson(const PaymentMethodResult &result);
// {pix: result | null, cartao: result | null}
[[nodiscard]] QJsonObject toJson(const PaymentSimulation &simulation);

// Calls get_promocoes_pagamento.
class PaymentMethodPromotions {
 public:
  explicit PaymentMethodPromotions(SalesBackend backend) : backend_(backend) {}

  // One method (`pix` or `credit_card`). No tenant, no ticket type or no total gives the zero
  // result (totalFinal = total); so does a failed call or one without rows.
  QCoro::Task<PaymentMethodResult> compute(QString tenantId, QString method,
                                           QStringList ticketTypeIds, double total);
  // Both methods at once, kept only when they take something off. No value: a call failed (the
  // simulation discounts are then cleared).
  QCoro::Task<std::optional<PaymentSimulation>> simulate(QString tenantId,
                                                         QStringList ticketTypeIds, double total);

 private:
  QCoro::Task<std::optional<PaymentMethodResult>> tryCompute(QString tenantId, QString method,
                                                             QStringList ticketTypeIds,
                                                             double total);
  SalesBackend backend_;
};

}  // namespace velatto::sales
