/*
 * Turns t copies of a combo offer into ticket lines, add-on entries and blank participants. The
 * offer's items are sorted into gifts, paid add-ons and tickets and then validated. The price is
 * split by weight into local lines, and the rounding remainder is put on the last line. Nothing is
 * written to the draft until every check has passed, so a refused or ignored addition leaves it
 * untouched.
 */
#include "app/sales/draft/combo_addition.h"

#include "app/sales/common/money.h"
#include "app/sales/draft/cart_edits.h"
#include "app/sales/draft/cart_limits.h"
#include "app/sales/draft/ticket_addition.h"

#include <algorithm>

namespace velatto::sales {

ComboAdditionResult addCombo(SaleDraft &draft, const ComboOffer &offer, int t,
                             const QString &selectedDay) {
  using money::roundToCents;
  ComboAdditionResult result;
  // A non-positive multiple returns Ignored with no message.
  if (t <= 0) return result;
  if (selectedDay.isEmpty()) {
    result.kind = ComboAdditionResult::Kind::Refused;
    result.message = kComboNeedsDay;
    return result;
  }

  QList<const ComboItem *> gifts;
  QList<const ComboItem *> paidAddons;
  QList<const ComboItem *> tickets;
  for (const auto &item : offer.itens) {
    // Gifts are checked first, so a gift that names an add-on goes to gifts, not to paid add-ons.
    if (item.isBrinde) {
      gifts.append(&item);
    } else if (item.adicionalId) {
      paidAddons.append(&item);
    } else {
      tickets.append(&item);
    }
  }
  if (tickets.isEmpty()) {
    result.kind = ComboAdditionResult::Kind::Refused;
    result.message = kComboWithoutTickets;
    return result;
  }
  for (const auto *item : tickets) {
    const qint64 quantity = qint64{item->quantidade} * t;
    // A zero quantity or an oversized line returns Ignored with no message. Example: quantidade 3
    // with t 5,000 gives 15,000, which is above 10,000. qint64 keeps the product from overflowing
    // int.
    if (item->quantidade < 1 || quantity > kMaxLineQuantity) return result;
  }

  // Shares follow the values the price was worked out from. Splitting by another figure (say the
  // stored unit prices, which may be 0) would push the price onto whichever line is last.
  const bool valued = std::any_of(tickets.begin(), tickets.end(),
                                  [](const ComboItem *item) { return item->valor > 0; });
  const auto weight = [valued](const ComboItem &item) { return valued ? item.valor : 1.0; };
  double base = 0;
  // Example: ticket A with valor 60 × 1 and ticket B with valor 40 × 2 give base 140; if every
  // valor is 0, each weight is 1 and base is the total ticket quantity.
  for (const auto *item : tickets) base += weight(*item) * item->quantidade;

  const QString groupId = newItemId();
  QList<TicketLine> lines;
  for (const auto *item : tickets) {
    TicketLine line;
    line.itemId = newItemId();
    line.tipoIngressoId = item->tipoIngressoId.value_or(QString());
    const QString typeName = item->ticketTypeName.value_or(QString());
    line.tipoIngressoNome = typeName.isEmpty() ? offer.comboNome : typeName;
    line.loteId = item->loteId;
    line.loteNome = item->lotName;
    // An availability id is set only when the offer has a row for the ticket type.
    const auto availability = offer.disponibilidadePorIngresso.constFind(line.tipoIngressoId);
    if (availability != offer.disponibilidadePorIngresso.constEnd()) {
      line.disponibilidadeId = *availability;
    }
    line.data = selectedDay;
    line.quantidade = item->quantidade * t;
    // With price 100 and base 140: A gets 60/140×100 = 42.857, rounded to 42.86; B gets 40/140×100
    // = 28.571, rounded to 28.57. The totals 42.86 + 2×28.57 = 100.00, so nothing needs adjusting.
    line.precoUnitario = roundToCents(weight(*item) / base * offer.precoCombo);
    line.precoTotal = line.precoUnitario * line.quantidade;
    line.tipo = QStringLiteral("dayuse");
    line.formConfig = item->ticketTypeForm;
    line.cpfOpcionalIdadeMax = item->cpfOptionalUpToAge;
    line.modoColetaParticipantes = item->ticketTypeCollection;
    line.combo =
        ComboMarker{groupId, offer.comboId, offer.comboNome, item->id, offer.modoQrcode, t};
    lines.append(std::move(line));
  }

  // The last line absorbs the cents lost in the split; from here on its total is authoritative.
  const double target = roundToCents(offer.precoCombo * t);
  double sum = 0;
  for (const auto &line : lines) sum += line.precoTotal;
  const double difference = roundToCents(target - roundToCents(sum));
  // Example: three tickets of equal weight with price 100 get 33.33 each, summing to 99.99. The
  // difference of 0.01 raises the last total to 33.34.
  if (difference != 0) {
    auto &last = lines.last();
    last.precoTotal = roundToCents(last.precoTotal + difference);
    last.precoUnitario = roundToCents(last.precoTotal / last.quantidade);
  }

  QList<ComboAddonEntry> addonEntries;
  const auto addEntry = [&](const ComboItem &item, bool gift) {
    addonEntries.append(ComboAddonEntry{*item.adicionalId, offer.comboId, item.id,
                                        item.addonName.value_or(QStringLiteral("Adicional")),
                                        item.quantidade * t, gift ? 0 : item.precoUnitario, gift});
  };
  for (const auto *item : paidAddons) addEntry(*item, false);
  for (const auto *item : gifts) {
    // A gift without an add-on is a gift ticket and is not recorded.
    if (item->adicionalId) addEntry(*item, true);
  }
  // The combo's add-on entries are stored under the new group id that removeCombo later uses.
  if (!addonEntries.isEmpty()) draft.adicionaisCombo.insert(groupId, addonEntries);

  for (const auto &line : lines) {
    draft.itens.append(line);
    // Each line gets participants with indexes 0 up to its quantity.
    appendBlankParticipants(draft, line.itemId, 0, line.quantidade);
  }
  result.kind = ComboAdditionResult::Kind::Added;
  result.grupoId = groupId;
  result.message = QStringLiteral("%1 × %2 adicionado").arg(offer.comboNome).arg(t);
  return result;
}

}  // namespace velatto::sales
