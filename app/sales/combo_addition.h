#pragma once

#include "app/sales/catalogue_offers.h"
#include "app/sales/sale_draft.h"

#include <QString>

namespace velatto::sales {

struct ComboAdditionResult {
  enum class Kind { Ignored, Added, Refused };
  Kind kind = Kind::Ignored;
  QString message;  // the success text, or the refusal
  QString grupoId;
};

inline const QString kComboNeedsDay =
    QStringLiteral("Selecione a data antes de adicionar o combo.");
inline const QString kComboWithoutTickets = QStringLiteral("Combo sem ingressos configurados.");

// Splits t combos into ticket lines that share the combo's price (each item's share of the items'
// value, the last line taking the rounding so the lines add up to the combo price × t), with their
// blank participants, and records the combo's paid and gift add-ons. Gift tickets are not added.
ComboAdditionResult addCombo(SaleDraft &draft, const ComboOffer &offer, int t,
                             const QString &selectedDay);

}  // namespace velatto::sales
