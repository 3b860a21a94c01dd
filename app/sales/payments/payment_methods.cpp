/*
 * Defines a fixed table of payment methods, built on the first call, and a lookup by id that
 * searches it in order. Cash and courtesy carry no SuperTEF or Stone types, so terminal() is false
 * for both. Courtesy also has no dialog or list label.
 */
#include "app/sales/payments/payment_methods.h"

#include <algorithm>

namespace velatto::sales {

// The function-local static is built once, with thread-safe initialisation in C++11. Every caller
// gets a reference to the same list.
const QList<PaymentMethod> &paymentMethods() {
  static const QList<PaymentMethod> methods = {
      {kCash,
       QStringLiteral("Dinheiro"),
       QStringLiteral("Dinheiro"),
       QStringLiteral("Dinheiro"),
       {},
       {}},
      {QStringLiteral("cartao_debito"), QStringLiteral("Cartão Débito"),
       QStringLiteral("Cartão de Débito"), QStringLiteral("Débito"), QStringLiteral("1"),
       QStringLiteral("DEBIT")},
      {kCredit, QStringLiteral("Cartão Crédito"), QStringLiteral("Cartão de Crédito"),
       QStringLiteral("Crédito"), QStringLiteral("2"), QStringLiteral("CREDIT")},
      {QStringLiteral("pix"), QStringLiteral("PIX"), QStringLiteral("PIX"), QStringLiteral("PIX"),
       QStringLiteral("3"), QStringLiteral("PIX")},
      {kCourtesy, QStringLiteral("Cortesia"), {}, {}, {}, {}},
  };
  return methods;
}

std::optional<PaymentMethod> paymentMethod(const QString &id) {
  const auto &methods = paymentMethods();
  const auto it = std::find_if(methods.begin(), methods.end(),
                               [&](const PaymentMethod &method) { return method.id == id; });
  // An unknown id gives no method. The terminal requests then send an empty transaction or payment
  // type.
  if (it == methods.end()) return std::nullopt;
  return *it;
}

}  // namespace velatto::sales
