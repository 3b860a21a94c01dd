#pragma once

#include "app/sales/payments/payment_promotions.h"
#include "app/sales/promotions/payment_method_promotions.h"

namespace velatto::sales {

// The charge panel's payment-method promotions, as the backend's promotion rows give them.
class PaymentPromotionSource : public PaymentPromotions {
 public:
  explicit PaymentPromotionSource(SalesBackend backend) : promotions_(backend) {}

  QCoro::Task<std::optional<PaymentPromotion>> simulate(QString tenantId, QString method,
                                                        QStringList ticketTypeIds,
                                                        double totalDue) override;

 private:
  PaymentMethodPromotions promotions_;
};

}  // namespace velatto::sales
