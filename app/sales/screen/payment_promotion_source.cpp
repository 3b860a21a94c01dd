/*
 * Turns the backend's payment-method promotion computation into the charge panel's
 * PaymentPromotion, keeping the final total and each applied promotion's name and percentage.
 */
#include "app/sales/screen/payment_promotion_source.h"

namespace velatto::sales {

QCoro::Task<std::optional<PaymentPromotion>> PaymentPromotionSource::simulate(
    QString tenantId, QString method, QStringList ticketTypeIds, double totalDue) {
  const auto result =
      co_await promotions_.compute(std::move(tenantId), std::move(method), ticketTypeIds, totalDue);
  // Written as a negation so a zero, negative or NaN discount yields no promotion.
  if (!(result.descontoTotal > 0)) co_return std::nullopt;
  PaymentPromotion promotion{result.descontoTotal, result.totalFinal, {}};
  for (const auto &entry : result.promocoesAplicadas) {
    promotion.promocoesAplicadas.append({entry.nome, entry.percentual});
  }
  co_return promotion;
}

}  // namespace velatto::sales
