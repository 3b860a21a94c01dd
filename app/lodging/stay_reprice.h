#pragma once

#include "app/lodging/lodging_catalogue.h"
#include "app/sales/draft/sale_draft.h"

#include <QCoroTask>

#include <optional>

namespace velatto::lodging {

// Every room line of the cart priced again at checkout, after reading the stay's units sold once
// more (a level may have moved with the demand): a line whose card price differs by more than a
// cent, or that has no rate any more, blocks the sale with "O valor da reserva mudou…". The
// backend cannot check nights that carry a promotion; this check covers every line.
QCoro::Task<std::optional<QString>> repriceRoomLines(LodgingCatalogue &catalogue,
                                                     sales::SaleDraft draft);

}  // namespace velatto::lodging
