/*
 * Collapses the cart's lines into one group per ticketGroupKey, summing their quantities, and uses
 * those groups to pick which per-ticket add-on lists count toward the sale.
 */
#include "app/sales/draft/ticket_groups.h"

#include <QHash>

namespace velatto::sales {

QList<TicketGroup> ticketGroups(const SaleDraft &draft) {
  QList<TicketGroup> groups;
  // Each key maps to its group's index, so later lines of that key add to the group while
  // first-appearance order is kept.
  QHash<QString, qsizetype> positions;
  for (const auto &line : draft.itens) {
    const auto key = ticketGroupKey(line);
    const auto found = positions.constFind(key);
    if (found != positions.constEnd()) {
      groups[*found].quantidade += line.quantidade;
      continue;
    }
    positions.insert(key, groups.size());
    groups.append(TicketGroup{key, line.tipoIngressoId, line.data, line.quantidade});
  }
  return groups;
}

QList<AddonSelection> countedAddons(const SaleDraft &draft) {
  QList<AddonSelection> addons;
  if (draft.isLodging()) return addons;
  for (const auto &group : ticketGroups(draft)) {
    // Lists stored under keys that no current line produces are skipped here.
    const auto list = draft.adicionaisPorIngresso.constFind(group.key);
    if (list != draft.adicionaisPorIngresso.constEnd()) addons.append(*list);
  }
  addons.append(draft.adicionaisAvulsos);
  return addons;
}

}  // namespace velatto::sales
