#pragma once

#include "app/sales/catalogue/catalogue_entries.h"

#include <QHash>
#include <QJsonValue>

namespace velatto::sales {

// The quantities being prepared for the lots of the open ticket, before "Adicionar". The lots of
// one ticket share the day's remaining stock (units already in the cart are not subtracted); an
// operator who may sell over the stock may pick any quantity up to a line's maximum, and the
// addition then goes through the forced-sale dialog.
class LotQuantities {
 public:
  [[nodiscard]] int of(const QString &loteId) const { return quantities_.value(loteId); }
  // The units chosen over all lots of the ticket.
  [[nodiscard]] int chosen(const TicketEntry &ticket) const;
  [[nodiscard]] int maximum(const TicketEntry &ticket, const QString &loteId, bool overStock) const;
  [[nodiscard]] bool canAdd(const TicketEntry &ticket, bool overStock) const;

  // Typed quantities keep their whole part; anything unreadable is 0. Both clamp to [0, maximum].
  void set(const TicketEntry &ticket, const QString &loteId, int quantity, bool overStock);
  void step(const TicketEntry &ticket, const QString &loteId, int step, bool overStock);

  // The ticket's lots with a quantity, in lot order; their quantities are cleared.
  QList<LotQuantity> take(const TicketEntry &ticket);
  void clear() { quantities_.clear(); }

 private:
  QHash<QString, int> quantities_;
};

// A quantity as typed in the lot's number field (a number or its text).
[[nodiscard]] int typedQuantity(const QJsonValue &value);

}  // namespace velatto::sales
