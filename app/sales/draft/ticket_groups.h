#pragma once

#include "app/sales/draft/sale_draft.h"

#include <QList>
#include <QString>

namespace velatto::sales {

// The lines of one ticket type and day. Add-ons bought per ticket are chosen per group.
struct TicketGroup {
  QString key;
  QString tipoIngressoId;
  QString data;
  int quantidade = 0;  // combo lines included
  bool operator==(const TicketGroup &) const = default;
};

// Groups in order of first appearance in the cart.
[[nodiscard]] QList<TicketGroup> ticketGroups(const SaleDraft &draft);

// The add-ons that count in the sale: the per-ticket add-ons of every group that has lines, in
// group order, then the stand-alone add-ons. Nothing in a lodging sale, whose price is the stay's.
// Per-group lists left behind by removed lines do not count until a line of that group returns.
[[nodiscard]] QList<AddonSelection> countedAddons(const SaleDraft &draft);

}  // namespace velatto::sales
