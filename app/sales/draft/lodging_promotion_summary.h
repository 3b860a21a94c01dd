#pragma once

#include "app/sales/draft/sale_draft.h"

#include <optional>

namespace velatto::sales {

// The promotions already inside the nightly rates of a lodging sale: every night of every item,
// their total and the first promotion met with what it took off. None outside lodging.
[[nodiscard]] std::optional<LodgingPromotionSummary> lodgingPromotionSummary(
    const SaleDraft &draft);

}  // namespace velatto::sales
