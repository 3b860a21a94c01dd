#pragma once

#include "app/sales/draft/sale_draft.h"
#include "app/session/permission_state.h"

#include <QList>

namespace velatto::sales {

// Every figure the summary and the charge panel show, in reais. Letters are the ones the
// operators' manual uses for the steps of the computation.
struct SaleTotals {
  double addons = 0;              // A
  double tickets = 0;             // T
  double subtotal = 0;            // S
  double promotionDiscount = 0;   // P
  double excludedPromotions = 0;  // X: non-cumulative promotions a non-cumulative coupon cancels
  double lodgingPromotion = 0;    // H
  double automaticOffered = 0;    // Q
  double manual = 0;              // M
  DiscountMode manualMode = DiscountMode::Somar;
  double automaticApplied = 0;  // Da
  double coupon = 0;            // C
  double totalDiscount = 0;     // D
  // What an order may record as its discount: D, never more than the subtotal (a manual discount
  // may reach its limit on top of promotions and coupons, which alone can pass S).
  double recordedDiscount = 0;
  double embeddedLodgingDiscount = 0;  // R: promotions already inside the nightly rates
  double totalDue = 0;
  double manualLimit = 0;  // Mmax
  bool manualOverLimit = false;
  bool courtesyOverLimit = false;
  double paid = 0;
  double remaining = 0;
};

// The totals of a draft for an operator with these permissions and these registered payments.
// Pure: the same inputs always give the same figures. Rounds only the coupon percentage and the
// remaining balance.
[[nodiscard]] SaleTotals computeTotals(const SaleDraft &draft,
                                       const session::PermissionState &permissions,
                                       const QList<RegisteredPayment> &payments);

// The largest manual discount this operator may give on a subtotal.
[[nodiscard]] double manualDiscountLimit(double subtotal,
                                         const session::PermissionState &permissions);

// Sum of the approved payments.
[[nodiscard]] double paidAmount(const QList<RegisteredPayment> &payments);

}  // namespace velatto::sales
