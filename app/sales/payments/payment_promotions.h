#pragma once

#include "app/sales/payments/charge_panel.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

namespace velatto::sales {

// The payment-method promotions of an order (what PIX or a card takes off the total due). The
// promotion engine answers; none when no promotion applies or the run failed.
class PaymentPromotions {
 public:
  virtual ~PaymentPromotions() = default;
  // `method`: "pix" or "credit_card".
  virtual QCoro::Task<std::optional<PaymentPromotion>> simulate(QString tenantId, QString method,
                                                                QStringList ticketTypeIds,
                                                                double totalDue) = 0;
};

}  // namespace velatto::sales
