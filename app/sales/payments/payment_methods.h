#pragma once

#include <QList>
#include <QString>

#include <optional>

// The ways a customer pays at the counter.
namespace velatto::sales {

struct PaymentMethod {
  QString id;            // stored in the draft and in orders
  QString label;         // in the method list
  QString dialogLabel;   // in the registration dialog's title
  QString listLabel;     // in the payment list
  QString superTefType;  // SuperTEF transaction_type; empty: not sent to a terminal
  QString stoneType;     // Stone Connect paymentType
  [[nodiscard]] bool terminal() const { return !superTefType.isEmpty(); }
};

inline const QString kCourtesy = QStringLiteral("cortesia");
inline const QString kCash = QStringLiteral("dinheiro");
inline const QString kCredit = QStringLiteral("cartao_credito");

// Dinheiro, Cartão Débito, Cartão Crédito, PIX, Cortesia, in the order the list shows them.
[[nodiscard]] const QList<PaymentMethod> &paymentMethods();
[[nodiscard]] std::optional<PaymentMethod> paymentMethod(const QString &id);

}  // namespace velatto::sales
