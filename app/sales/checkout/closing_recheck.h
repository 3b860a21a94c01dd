#pragma once

#include "app/sales/access/sales_backend.h"
#include "app/sales/draft/sale_draft.h"

#include <QCoroTask>
#include <QStringList>

namespace velatto::sales {

// Lines whose day's sales closed while the operator worked: their group keys and the distinct
// ticket names, in cart order.
struct ClosedLines {
  QStringList groupKeys;
  QStringList names;
  [[nodiscard]] bool isEmpty() const { return groupKeys.isEmpty(); }
};

// Rereads the closing instant of every availability of the lines; a line is closed when its
// availability's instant is set and not later than now, the line has a day, and no forced-sale
// record of its group already forces the closing. A failed read finds nothing closed.
QCoro::Task<ClosedLines> findClosedLines(SalesBackend backend, SaleDraft draft, qint64 nowMs);

// "Vendas encerradas para esta data: {nomes}. Remova o item do carrinho."
[[nodiscard]] QString closedSalesRefusal(const QStringList &names);

// The closing forced for each group: its record keeps the stock flag it had, sets the closing
// flag and gets the new reason after the earlier one.
void forceClosing(SaleDraft &draft, const QStringList &groupKeys, const QString &reason);

}  // namespace velatto::sales
