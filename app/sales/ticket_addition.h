#pragma once

#include "app/sales/catalogue_offers.h"
#include "app/sales/sale_draft.h"
#include "app/session/permission_state.h"

#include <QString>

#include <optional>

namespace velatto::sales {

struct TicketAddition {
  TicketOffer ingresso;
  LotOffer lote;
  int quantidade = 0;
  QString data;  // the selected day; empty when none
  // The reason typed in the forced-sale dialog, when the operator confirmed forcing a blocked sale.
  std::optional<QString> motivoOverride;
};

// A blocked addition the operator may force: the caller opens the forced-sale dialog with it and,
// on confirmation, repeats the addition with the reason.
struct ForcedSaleRequest {
  TicketAddition addition;
  bool estoque = false;       // sold out
  bool encerramento = false;  // sales closed
};

struct TicketAdditionResult {
  enum class Kind { Ignored, Added, Refused, NeedsForcedSale };
  Kind kind = Kind::Ignored;
  QString message;  // the success text, or the refusal
  QString itemId;   // the new line
  std::optional<ForcedSaleRequest> forcedSale;
};

inline const QString kSalesClosed = QStringLiteral("Vendas encerradas para esta data.");
inline const QString kSoldOut = QStringLiteral("Estoque esgotado para este ingresso.");

// Adds a line of n tickets of a lot with n blank participants. A sold-out or closed availability
// is refused unless the operator may force it; forcing needs the reason, and records it under the
// ticket type and day. The permissions are checked again when the reason comes back.
TicketAdditionResult addTicket(SaleDraft &draft, const TicketAddition &addition,
                               const session::PermissionState &permissions, qint64 nowMs);

// A new random line id.
[[nodiscard]] QString newItemId();

}  // namespace velatto::sales
