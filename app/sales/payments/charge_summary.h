#pragma once

#include "app/sales/checkout/reason_field.h"
#include "app/sales/checkout/reason_lists.h"
#include "app/sales/payments/charge_panel.h"
#include "app/sales/payments/payment_desk.h"
#include "app/sales/payments/payment_promotions.h"

#include <QObject>

namespace velatto::sales {

// The summary and charge panel of the sales screen: the tenant's fees, the PIX and card
// simulations, the courtesy reason, and the panel's view-model after every change.
class ChargeSummary : public QObject {
  Q_OBJECT

 public:
  struct Services {
    SalesBackend backend;
    platform::Clock &clock;
    SaleScreen &screen;
    PaymentDesk &desk;
    ReasonLists &reasons;
    PaymentPromotions *promotions = nullptr;  // none: no payment-method promotions
  };

  explicit ChargeSummary(Services services, QObject *parent = nullptr);

  void setTenant(const QString &tenantId);
  void setSoldKinds(SoldKinds kinds);

  // The courtesy reason: a listed reason (or "Outros"), or typed text.
  bool chooseCourtesyReason(const QString &reasonId);
  void typeCourtesyReason(const QString &text);

  [[nodiscard]] const std::optional<FeeSettings> &fees() const { return fees_; }
  [[nodiscard]] FinalizeState finalize() const;
  // The `charge` event (see charge_panel.h).
  [[nodiscard]] QJsonObject snapshot() const;

 signals:
  void changed();

 private:
  [[nodiscard]] ChargeInputs inputs() const;
  QCoro::Task<> loadTenant(QString tenantId);
  QCoro::Task<> simulate();
  void followCart();

  Services services_;
  QString tenantId_;
  SoldKinds soldKinds_;
  std::optional<FeeSettings> fees_;
  QMap<QString, QString> planForms_;
  ReasonField courtesyReason_{true};
  std::optional<PaymentPromotion> pix_;
  std::optional<PaymentPromotion> card_;
  QString simulatedFor_;  // what the last simulation was asked for
  quint64 tenantLoad_ = 0;
  quint64 simulation_ = 0;
};

}  // namespace velatto::sales
