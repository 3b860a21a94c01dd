/*
 * Money arithmetic over the payments of one sale: the balance left, an even share of it, whether
 * the payments cover the total, and whether any approved charge came from a terminal. The cent
 * rounding and amount comparison are done by the money helpers.
 */
#include "app/sales/payments/payment_list.h"

#include "app/sales/common/money.h"

#include <algorithm>

namespace velatto::sales {

double dialogBalance(double totalDue, double paid) {
  return std::max(totalDue - paid, 0.0);
}

// With n below 2 (1, 0 or negative) the whole balance comes back. For example, 10.00 split in 3 is
// 3.333…, which floors to 3.33.
double splitShare(double balance, int n) {
  if (n < 2) return balance;
  return money::floorToCents(balance / n);
}

bool paymentsCover(const QList<RegisteredPayment> &payments, double totalDue) {
  return !payments.isEmpty() && money::sameAmount(paidAmount(payments), totalDue);
}

bool hasTerminalPayments(const QList<RegisteredPayment> &payments) {
  return std::any_of(payments.begin(), payments.end(), [](const RegisteredPayment &payment) {
    // A payment counts only when it has a provider set and its status text is exactly "aprovado".
    return payment.provider.has_value() && payment.status == u"aprovado";
  });
}

}  // namespace velatto::sales
