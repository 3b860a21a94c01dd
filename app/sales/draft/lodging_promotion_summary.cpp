/*
 * Gathers every night of every lodging item into one summary and adds up their charged values. It
 * sums, per promotion id, what the discounted nights took off, and reports only the promotion met
 * first.
 */
#include "app/sales/draft/lodging_promotion_summary.h"

#include <QHash>

namespace velatto::sales {

std::optional<LodgingPromotionSummary> lodgingPromotionSummary(const SaleDraft &draft) {
  if (!draft.isLodging()) return std::nullopt;
  LodgingPromotionSummary summary;
  std::optional<QString> firstPromotion;
  QHash<QString, double> discountByPromotion;
  for (const auto &item : draft.hospedagem.itens) {
    for (const auto &night : item.diarias) {
      summary.diarias.append(night);
      summary.total += night.valor;
      // A night counts only with a promotion id and an original price above the charged one:
      // charged 100 against 120 adds 20 to its promotion.
      if (!night.promocaoId || !night.valorOriginal || *night.valorOriginal <= night.valor) {
        continue;
      }
      discountByPromotion[*night.promocaoId] += *night.valorOriginal - night.valor;
      if (!firstPromotion) firstPromotion = *night.promocaoId;
    }
  }
  if (firstPromotion) {
    summary.promocaoAplicada =
        LodgingPromotion{*firstPromotion, QStringLiteral("Promoção de hospedagem"),
                         discountByPromotion.value(*firstPromotion)};
  }
  return summary;
}

}  // namespace velatto::sales
