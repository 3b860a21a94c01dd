/*
 * Applies and re-checks the manual discount. Both functions refuse or zero it without the discount
 * permission, and both take the cap from the subtotal that computeTotals gives, so the limit
 * follows the current cart and the operator's permissions.
 */
#include "app/sales/draft/manual_discount.h"

#include "app/sales/common/money.h"
#include "app/sales/common/permission_keys.h"
#include "app/sales/draft/totals.h"

#include <algorithm>

namespace velatto::sales {

QString discountLimitWarning(double limit, const session::PermissionState &permissions) {
  QString text = money::formatCurrency(limit);
  if (permissions.descontoMaximoPercentual) {
    text += QStringLiteral(" (%1%)").arg(
        money::formatPlainNumber(*permissions.descontoMaximoPercentual));
  }
  return QStringLiteral("Desconto limitado a %1.").arg(text);
}

ManualDiscountOutcome enterManualDiscount(SaleDraft &draft,
                                          const session::PermissionState &permissions,
                                          QStringView typed) {
  ManualDiscountOutcome outcome;
  if (!permissions.hasPermission(keys::kApplyDiscount)) {
    outcome.refused = true;
    outcome.error = kNoDiscountPermission;
    return outcome;
  }
  const double read = money::readTypedAmount(typed);
  const double subtotal = computeTotals(draft, permissions, {}).subtotal;
  const double limit = manualDiscountLimit(subtotal, permissions);
  // The stored amount is the smallest of typed, limit and subtotal: typing 50 with a limit of 10
  // on a subtotal of 30 stores 10. The warning appears only when the typed value was lowered.
  const double accepted = std::min({read, limit, subtotal});
  if (read > accepted) outcome.warning = discountLimitWarning(limit, permissions);
  draft.desconto.valor = money::roundToCents(accepted);
  return outcome;
}

bool keepManualDiscountWithinBounds(SaleDraft &draft, const session::PermissionState &permissions) {
  const double manual = draft.desconto.valor;
  if (manual <= 0) return false;
  if (!permissions.hasPermission(keys::kApplyDiscount)) {
    draft.desconto.valor = 0;
    return true;
  }
  const auto totals = computeTotals(draft, permissions, {});
  if (!totals.manualOverLimit) return false;
  draft.desconto.valor = money::roundToCents(totals.manualLimit);
  // Rounding can leave the value as it was, so the result reports a real change rather than the
  // over-limit flag alone.
  return draft.desconto.valor != manual;
}

}  // namespace velatto::sales
