#pragma once

#include "app/sales/draft/sale_draft.h"
#include "app/sales/draft/totals.h"

#include <QList>

// The arithmetic of the payments registered against a sale (what is paid and left: totals.h).
namespace velatto::sales {

// What the registration dialog works with: max(total − paid, 0), not rounded.
[[nodiscard]] double dialogBalance(double totalDue, double paid);
// One share of the balance split in n, rounded down to the cent (never asks more than its share).
[[nodiscard]] double splitShare(double balance, int n);
// Paid equals the total within 0.009 and there is at least one payment.
[[nodiscard]] bool paymentsCover(const QList<RegisteredPayment> &payments, double totalDue);
// Approved payments taken on a terminal (they cannot just be dropped: the money was charged).
[[nodiscard]] bool hasTerminalPayments(const QList<RegisteredPayment> &payments);

}  // namespace velatto::sales
