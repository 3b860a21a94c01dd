#pragma once

#include "app/sales/addons/combo_record.h"

#include <QDateTime>

#include <optional>

// Whether a combo may be sold for a day at an instant.
namespace velatto::sales {

// Sales for a day close `dias_antecedencia_venda` days before it at `hora_corte_venda` (local
// time; each part 0 when unreadable, 23:59:59 when not set). None when neither is set.
[[nodiscard]] std::optional<QDateTime> comboCutoff(const ComboRecord &combo, const QString &day);

// Sold out: a global maximum is set and reached.
[[nodiscard]] bool comboSoldOut(const ComboRecord &combo);

// Active; the instant's local date within the sale window and the day within the use window
// (each falls back to data_inicio/data_fim when it sets nothing); before the cutoff; not sold out.
[[nodiscard]] bool comboSellable(const ComboRecord &combo, const QString &day,
                                 const QDateTime &now);

}  // namespace velatto::sales
