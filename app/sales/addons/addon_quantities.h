#pragma once

#include "app/sales/addons/addon_record.h"

// How many of an add-on a card chooses, for P persons and K tickets (on the counter both are the
// ticket group's quantity; 1 for stand-alone add-ons).
namespace velatto::sales {

// Following the tickets: por_pessoa P, por_ingresso K, por_pedido 1, livre 0.
[[nodiscard]] int automaticQuantity(QuantityRule rule, int persons, int tickets);

// 999, lowered to P (por_pessoa) or K (por_ingresso), 1 for por_pedido; then to the per-sale cap
// when set, and to the stock the rest of the cart leaves when the stock is counted
// (`heldElsewhere`: units of the same day's stock already chosen in other lists). Never below 0.
[[nodiscard]] int maximumQuantity(const Addon &addon, int persons, int tickets,
                                  int heldElsewhere = 0);

// What toggling a card chooses: 0 when chosen; otherwise the smaller of the maximum and 1 for
// livre or the automatic quantity. A mandatory add-on is added by itself with the same quantity.
[[nodiscard]] int toggledQuantity(const Addon &addon, int chosen, int persons, int tickets,
                                  int heldElsewhere = 0);

}  // namespace velatto::sales
