#pragma once

#include "app/sales/draft/sale_draft.h"
#include "app/session/permission_state.h"

#include <QString>
#include <QStringView>

#include <optional>

// The manual discount in reais that an operator types, and the rule that keeps it within the
// operator's limit as the cart changes.
namespace velatto::sales {

struct ManualDiscountOutcome {
  bool refused = false;            // nothing changed
  std::optional<QString> error;    // shown as an error notice
  std::optional<QString> warning;  // the amount was lowered to the limit
};

// Reads the typed text ("15,5") and stores the accepted amount, rounded to cents. The mode the
// operator chose stays as it was.
ManualDiscountOutcome enterManualDiscount(SaleDraft &draft,
                                          const session::PermissionState &permissions,
                                          QStringView typed);

// Lowers a manual discount the operator may no longer give: to 0 without the permission, to the
// limit when it is over it. Returns whether the draft changed.
bool keepManualDiscountWithinBounds(SaleDraft &draft, const session::PermissionState &permissions);

// "Desconto limitado a R$ 10,00 (10%)." (the percentage only when the operator's groups set one).
[[nodiscard]] QString discountLimitWarning(double limit,
                                           const session::PermissionState &permissions);

inline const QString kNoDiscountPermission =
    QStringLiteral("Voce nao tem permissao para aplicar desconto.");

}  // namespace velatto::sales
