#pragma once

#include "app/sales/addons/combo_record.h"
#include "app/sales/catalogue/bar_table.h"

#include <optional>

// What a combo costs on a day.
namespace velatto::sales {

struct ComboPrice {
  double precoCombo = 0;
  double precoOriginal = 0;
  // The combo's items with `valor` set: the unit values the price was worked out from.
  QList<ComboItem> itens;
};

// The reference value of one unit of a non-gift item: an add-on item's unit price; for a ticket
// item the lot category's price when above 0, else the lot's when above 0, else its unit price.
[[nodiscard]] double comboReferenceValue(const ComboItem &item);

// The combo's prices on `day`. The items' value is Σ over the non-gift items of a unit's value ×
// quantity, a ticket unit being worth the day's fluctuation price of its lot category when its
// type fluctuates (its reference value otherwise). `percentual` combos cost that value less their
// percentage (rounded to cents), `brinde` combos the value itself (the gifts are the benefit), any
// other its stored price; the original price is that value, except for a fixed price whose types
// do not fluctuate, which keeps its stored original (else its price). None for a fixed-price combo
// without a stored price: it has no price to sell at.
[[nodiscard]] std::optional<ComboPrice> comboPrice(const ComboRecord &combo,
                                                   const FluctuationTables &prices,
                                                   const QString &day);

}  // namespace velatto::sales
