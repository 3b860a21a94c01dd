/*
 * Works out how many of an add-on a card picks. automaticQuantity maps the rule to persons,
 * tickets or 1, and maximumQuantity caps the count by rule, per-sale cap and the counted stock
 * still free. toggledQuantity combines both, so a toggle never picks more than the maximum allows.
 */
#include "app/sales/addons/addon_quantities.h"

#include <algorithm>

namespace velatto::sales {

int automaticQuantity(QuantityRule rule, int persons, int tickets) {
  switch (rule) {
    case QuantityRule::PorPessoa:
      return persons;
    case QuantityRule::PorIngresso:
      return tickets;
    case QuantityRule::PorPedido:
      return 1;
    case QuantityRule::Livre:
      break;
  }
  return 0;
}

// Example: por_pessoa with 4 persons, a cap of 3 and a stock of 5 with 4 held elsewhere goes 999,
// then 4, then 3, then 1.
int maximumQuantity(const Addon &addon, int persons, int tickets, int heldElsewhere) {
  int maximum = 999;
  if (addon.regra == QuantityRule::PorPessoa) maximum = std::min(maximum, persons);
  if (addon.regra == QuantityRule::PorIngresso) maximum = std::min(maximum, tickets);
  if (addon.regra == QuantityRule::PorPedido) maximum = 1;
  if (addon.quantidadeMaxima > 0) maximum = std::min(maximum, addon.quantidadeMaxima);
  if (addon.controlaEstoque && addon.estoque)
    maximum = std::min(maximum, *addon.estoque - heldElsewhere);
  return std::max(0, maximum);
}

int toggledQuantity(const Addon &addon, int chosen, int persons, int tickets, int heldElsewhere) {
  if (chosen > 0) return 0;
  const int wanted =
      addon.regra == QuantityRule::Livre ? 1 : automaticQuantity(addon.regra, persons, tickets);
  return std::min(maximumQuantity(addon, persons, tickets, heldElsewhere), wanted);
}

}  // namespace velatto::sales
