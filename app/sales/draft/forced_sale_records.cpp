/*
 * Keeps one forced-sale record per ticket group key in the draft's overrides map.
 * addForcedSaleRecord folds each new record into the stored one through mergedRecord, and
 * dropRecordsWithoutLines prunes keys whose group has no line left in itens.
 */
#include "app/sales/draft/forced_sale_records.h"

#include <QSet>

namespace velatto::sales {

ForcedSaleRecord mergedRecord(const std::optional<ForcedSaleRecord> &earlier,
                              const ForcedSaleRecord &added) {
  if (!earlier) return added;
  ForcedSaleRecord merged;
  merged.estoque = earlier->estoque || added.estoque;
  merged.encerramento = earlier->encerramento || added.encerramento;
  const QString before = earlier->motivo.trimmed();
  const QString now = added.motivo.trimmed();
  // Reasons are compared trimmed. "a" then " a " stays "a", and an empty earlier reason takes the
  // new one. "a" then "b" becomes "a / b", and a blank new reason never erases the kept one.
  if (before.isEmpty() || before == now) {
    merged.motivo = now.isEmpty() ? before : now;
  } else {
    merged.motivo = now.isEmpty() ? before : before + QStringLiteral(" / ") + now;
  }
  return merged;
}

void addForcedSaleRecord(SaleDraft &draft, const QString &groupKey, const ForcedSaleRecord &added) {
  std::optional<ForcedSaleRecord> earlier;
  if (const auto it = draft.overrides.constFind(groupKey); it != draft.overrides.cend()) {
    earlier = *it;
  }
  draft.overrides.insert(groupKey, mergedRecord(earlier, added));
}

int dropRecordsWithoutLines(SaleDraft &draft) {
  if (draft.overrides.isEmpty()) return 0;
  QSet<QString> groups;
  for (const auto &line : draft.itens) groups.insert(ticketGroupKey(line));
  int removed = 0;
  // erase returns the next element, so the iterator advances only on kept keys; incrementing after
  // an erase would skip an entry.
  for (auto it = draft.overrides.begin(); it != draft.overrides.end();) {
    if (groups.contains(it.key())) {
      ++it;
    } else {
      it = draft.overrides.erase(it);
      ++removed;
    }
  }
  return removed;
}

}  // namespace velatto::sales
