/*
 * Builds the display text and the JSON card of a combo offer. Item names come from the add-on
 * name, or from the ticket type name with its category or lot. The card multiplies gift counts,
 * prices and the saving by the chosen quantity, while the percentage stays per combo.
 */
#include "app/sales/addons/combo_cards.h"

#include "app/sales/common/money.h"

#include <cmath>

namespace velatto::sales {

namespace {

QString itemName(const ComboItem &item) {
  if (item.adicionalId) return item.addonName.value_or(QStringLiteral("Adicional"));
  QString name = item.ticketTypeName.value_or(QStringLiteral("Item"));
  // A category name is preferred over the lot name; with neither, the ticket type name stands
  // alone.
  if (const auto detail = item.categoryName ? item.categoryName : item.lotName)
    name += u' ' + *detail;
  return name;
}

}  // namespace

QString comboComposition(const QList<ComboItem> &items) {
  QStringList parts;
  for (const auto &item : items) {
    parts << QStringLiteral("%1x %2%3")
                 .arg(item.quantidade)
                 .arg(itemName(item), item.isBrinde ? QStringLiteral(" (GRÁTIS)") : QString());
  }
  return parts.join(QStringLiteral(" + "));
}

QJsonObject comboCard(const ComboListing &listing, int quantity, int maximum) {
  const ComboOffer &offer = listing.offer;
  int tickets = 0;
  QStringList gifts;
  for (const auto &item : offer.itens) {
    // Only items without an add-on id count as tickets. The "1 combo = N" line therefore counts
    // the tickets of one combo, not of the chosen quantity.
    if (!item.adicionalId) tickets += item.quantidade;
    if (item.isBrinde) {
      const QString name = item.addonName
                               ? *item.addonName
                               : item.ticketTypeName.value_or(QStringLiteral("Adicional"));
      gifts << QStringLiteral("%1× %2").arg(item.quantidade * quantity).arg(name);
    }
  }
  const double saving = offer.precoOriginal - offer.precoCombo;
  // The saving as a rounded percent of the original price: an original of 400 and a combo price of
  // 360 give a saving of 40 and 10%. A zero original gives 0 instead of dividing by zero.
  const long percent =
      offer.precoOriginal == 0 ? 0 : std::lround(saving / offer.precoOriginal * 100);
  // Without a positive saving, the struck-through price and the saving text are null.
  const bool saves = saving > 0;
  return QJsonObject{
      {"id", offer.comboId},
      {"nome", offer.comboNome},
      {"destaque", listing.combo.destaque},
      {"composicao", comboComposition(offer.itens)},
      {"ingressosTexto", QStringLiteral("1 combo = %1 ingresso(s)").arg(tickets)},
      {"brindes", gifts.isEmpty() ? QJsonValue() : QJsonValue(gifts.join(QStringLiteral(", ")))},
      {"quantidade", quantity},
      {"maximo", maximum},
      {"maximoTexto", QStringLiteral("máx. %1").arg(maximum)},
      {"podeDiminuir", quantity > 1},
      {"podeAumentar", quantity < maximum},
      {"precoTexto", money::formatCurrency(offer.precoCombo * quantity)},
      {"precoOriginalTexto",
       saves ? QJsonValue(money::formatCurrency(offer.precoOriginal * quantity)) : QJsonValue()},
      {"economiaTexto", saves ? QJsonValue(QStringLiteral("economia de %1 (%2%)")
                                               .arg(money::formatCurrency(saving * quantity))
                                               .arg(percent))
                              : QJsonValue()},
  };
}

}  // namespace velatto::sales
