#pragma once

#include "app/sales/draft/sale_draft.h"

namespace velatto::sales {

// Joins a new forced sale into the record kept for a ticket type and day: a block forced once
// stays forced (the stock decrement of an earlier line depends on it), and the reasons are kept
// in order, joined with " / ".
[[nodiscard]] ForcedSaleRecord mergedRecord(const std::optional<ForcedSaleRecord> &earlier,
                                            const ForcedSaleRecord &added);

// Stores a forced sale under its group key, merged with the record already there.
void addForcedSaleRecord(SaleDraft &draft, const QString &groupKey, const ForcedSaleRecord &added);

// Removes the records of groups that have no line left, so a later ordinary line of the same
// ticket type and day is never forced (nor audited) by a record it did not ask for. Answers how
// many were removed.
int dropRecordsWithoutLines(SaleDraft &draft);

}  // namespace velatto::sales
