#pragma once

#include "app/platform/notifier.h"
#include "app/sales/draft/sale_draft.h"

#include <QMap>
#include <QString>

#include <optional>

// The changes the operator makes to lines, participants, add-ons and the kind of sale once things
// are in the cart. Each returns whether the draft changed; none asks or tells the operator.
namespace velatto::sales {

// Appends blank participants with indexes [from, to) for a line.
void appendBlankParticipants(SaleDraft &draft, const QString &itemId, int from, int to);

// ±1 on a line that is not part of a combo; never below 1. Growing appends blank participants,
// shrinking keeps the line's first participants. Availability is not checked again.
bool adjustQuantity(SaleDraft &draft, const QString &itemId, int step);

// Sets the unit price of any line, remembering the catalogue price on the first override.
// Negative or unreadable prices must already be 0.
bool overrideUnitPrice(SaleDraft &draft, const QString &itemId, double price);

// Removes a line that is not part of a combo, with its participants. Per-group add-ons and forced
// sale records stay (the screen drops them when it commits the change).
bool removeLine(SaleDraft &draft, const QString &itemId);
// Removes every line of a combo addition, their participants and the combo's add-on entries.
bool removeCombo(SaleDraft &draft, const QString &grupoId);
bool removeLodgingItem(SaleDraft &draft, const QString &itemId);

// Whether "Limpar" has anything to clear.
[[nodiscard]] bool canClearCart(const SaleDraft &draft);
[[nodiscard]] platform::ConfirmationRequest clearCartConfirmation();
// Empties products, add-ons, coupon and manual discount; keeps the customer, the kind of sale,
// the lodging period, the charging mode and validities, the forced-sale records and whether the
// automatic discount was removed.
void clearCart(SaleDraft &draft);

// Drops the stand-alone add-ons not for the selected day (an empty day keeps everything).
// Returns how many were dropped.
int dropStandaloneAddonsOfOtherDays(SaleDraft &draft, const QString &selectedDay);
inline const QString kStandaloneAddonsDropped =
    QStringLiteral("Os adicionais avulsos de outra data saíram do carrinho.");

// Drops the per-ticket add-on lists of ticket groups no longer in the cart. Kept, they would be
// charged again, unseen, as soon as a line of that ticket type and day came back. Returns how
// many lists were dropped.
int dropAddonsOfGroupsThatLeft(SaleDraft &draft);

enum class KindChoice { Ingressos, Hospedagem, Camping };
// The question to ask before switching, when the switch would empty something.
[[nodiscard]] std::optional<platform::ConfirmationRequest> kindSwitchConfirmation(
    const SaleDraft &draft, KindChoice choice);
void switchKind(SaleDraft &draft, KindChoice choice);

// The fields of a participant the item list changed; absent ones stay.
struct ParticipantChanges {
  std::optional<QString> nome;
  std::optional<QString> cpf;                              // empty clears it
  std::optional<QString> dataNascimento;                   // empty clears it
  std::optional<QMap<QString, QString>> camposAdicionais;  // merged by field id
};
bool updateParticipant(SaleDraft &draft, const QString &itemId, int index,
                       const ParticipantChanges &changes);

}  // namespace velatto::sales
