/*
 * Keeps per-lot quantities for one ticket in a hash keyed by lot id, where a missing key reads as
 * 0 and a zero quantity is never stored. set and step clamp against maximum, which subtracts the
 * other lots' units from the shared limit, so no set raises the ticket's total above the stock or
 * the line cap. take then hands over the chosen lots and empties their entries. typedQuantity
 * turns a typed field value into a whole count for set.
 */
#include "app/sales/catalogue/lot_quantities.h"

#include "app/sales/common/money.h"
#include "app/sales/draft/cart_limits.h"

#include <algorithm>
#include <cmath>

namespace velatto::sales {

int LotQuantities::chosen(const TicketEntry &ticket) const {
  int sum = 0;
  // A lot without an id is counted under the empty key.
  for (const auto &lot : ticket.lotes) sum += of(lot.id.value_or(QString()));
  return sum;
}

int LotQuantities::maximum(const TicketEntry &ticket, const QString &loteId, bool overStock) const {
  // Example: stock 10, lots A = 3 and B = 4, asking for B: others = 7 - 4 = 3, so B may go up to
  // 10 - 3 = 7.
  const int others = chosen(ticket) - of(loteId);
  const int limit = overStock ? kMaxLineQuantity : ticket.estoqueDisponivel;
  // Zero when the other lots already use the whole limit, so this lot can then only be cleared.
  return std::max(0, limit - others);
}

bool LotQuantities::canAdd(const TicketEntry &ticket, bool overStock) const {
  const int total = chosen(ticket);
  // An empty choice is refused; over-stock operators may add any total, others only up to the
  // available stock.
  return total > 0 && (overStock || total <= ticket.estoqueDisponivel);
}

void LotQuantities::set(const TicketEntry &ticket, const QString &loteId, int quantity,
                        bool overStock) {
  // Ids that are not lots of this ticket are ignored.
  if (!ticket.lot(loteId)) return;
  const int clamped = std::clamp(quantity, 0, maximum(ticket, loteId, overStock));
  // Zero removes the key, so the hash holds only positive quantities.
  if (clamped == 0) {
    quantities_.remove(loteId);
  } else {
    quantities_.insert(loteId, clamped);
  }
}

void LotQuantities::step(const TicketEntry &ticket, const QString &loteId, int step,
                         bool overStock) {
  set(ticket, loteId, of(loteId) + step, overStock);
}

QList<LotQuantity> LotQuantities::take(const TicketEntry &ticket) {
  QList<LotQuantity> chosenLots;
  for (const auto &lot : ticket.lotes) {
    const QString id = lot.id.value_or(QString());
    // Every lot's entry is removed, chosen or not, and the result keeps the ticket's lot order.
    if (const int n = of(id); n > 0) chosenLots.append({lot, n});
    quantities_.remove(id);
  }
  return chosenLots;
}

int typedQuantity(const QJsonValue &value) {
  double number = 0;
  if (value.isDouble()) {
    number = value.toDouble();
  } else if (value.isString()) {
    number = money::readLeadingNumber(value.toString()).value_or(0);
  }
  // NaN, infinities, negatives and zero all read as 0.
  if (!std::isfinite(number) || number <= 0) return 0;
  // A value at or above the cap returns the cap before any cast, so a huge number cannot overflow
  // int; otherwise the fraction is dropped, e.g. 3.9 gives 3.
  return number >= kMaxLineQuantity ? kMaxLineQuantity : static_cast<int>(std::trunc(number));
}

}  // namespace velatto::sales
