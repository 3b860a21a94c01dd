/*
 * Prices a combo for a day. comboReferenceValue picks each item's unit value, and comboPrice swaps
 * in the fluctuation table's price for ticket types the table lists, sums the non-gift items and
 * applies the combo's discount type.
 */
#include "app/sales/addons/combo_pricing.h"

#include "app/sales/common/money.h"

namespace velatto::sales {

double comboReferenceValue(const ComboItem &item) {
  // Add-on items, and items without a ticket type, are always worth their unit price.
  if (item.adicionalId || !item.tipoIngressoId) return item.precoUnitario;
  if (item.categoryPrice > 0) return item.categoryPrice;
  if (item.lotPrice > 0) return item.lotPrice;
  return item.precoUnitario;
}

std::optional<ComboPrice> comboPrice(const ComboRecord &combo, const FluctuationTables &prices,
                                     const QString &day) {
  ComboPrice price;
  price.itens = combo.itens;
  bool fluctuates = false;
  double value = 0;
  for (auto &item : price.itens) {
    // Gift items keep the valor they were copied with and add nothing to the sum.
    if (item.isBrinde) continue;
    item.valor = comboReferenceValue(item);
    if (item.isTicket() && item.tipoIngressoId && prices.byType.contains(*item.tipoIngressoId)) {
      fluctuates = true;
      item.valor =
          prices.effectivePrice(item.valor, *item.tipoIngressoId, item.categoriaLoteId, day);
    }
    value += item.valor * item.quantidade;
  }

  if (combo.tipoDesconto == u"percentual") {
    price.precoOriginal = value;
    // For example, a value of 200 with 15 percent off costs 170.00.
    price.precoCombo = money::roundToCents(value * (1 - combo.percentualDesconto / 100));
  } else if (combo.tipoDesconto == u"brinde") {
    price.precoOriginal = value;
    price.precoCombo = value;
  } else {
    if (!combo.precoCombo) return std::nullopt;
    price.precoCombo = *combo.precoCombo;
    // Once a type fluctuates, the stored original no longer matches, so the computed value is
    // shown instead.
    price.precoOriginal = fluctuates ? value : combo.precoOriginal.value_or(*combo.precoCombo);
  }
  return price;
}

}  // namespace velatto::sales
