#pragma once

#include "app/sales/checkout/reason_field.h"
#include "app/sales/draft/sale_draft.h"
#include "app/sales/draft/totals.h"
#include "app/sales/payments/fee_settings.h"
#include "app/sales/screen/sale_snapshot.h"
#include "app/session/permission_state.h"

#include <QJsonObject>
#include <QList>

#include <optional>

namespace velatto::sales {

// The result of a payment-method promotion (PIX or card) for the whole order.
struct PaymentPromotion {
  struct Applied {
    QString nome;
    double percentual = 0;
    bool operator==(const Applied &) const = default;
  };
  double descontoTotal = 0;
  double totalFinal = 0;
  QList<Applied> promocoesAplicadas;
  bool operator==(const PaymentPromotion &) const = default;
};

// What the charge panel is built from.
struct ChargeInputs {
  const SaleScreenData &data;
  SaleTotals totals;
  const session::PermissionState &permissions;
  SoldKinds soldKinds;
  int participantsComplete = 0;
  int participantsTotal = 0;
  std::optional<FeeSettings> fees;  // none until loaded
  std::optional<PaymentPromotion> pix;
  std::optional<PaymentPromotion> card;
  QMap<QString, QString> planPaymentForms;  // lodging: rate plan id -> pix | cartao | ambos
  const ReasonField &courtesyReason;
  bool terminalConfigured = false;
  bool charging = false;
  bool unsettledCharge = false;
  bool finalizing = false;
  bool promotionsPending = false;
};

// Whether "Concluir venda" may start, and why not.
struct FinalizeState {
  bool enabled = false;
  QString label;
  QString note;  // under the button: an empty cart, an unsettled charge
};
[[nodiscard]] FinalizeState finalizeState(const ChargeInputs &in);

// The `charge` event the summary and charge panel renders (numbers in reais; the page formats).
[[nodiscard]] QJsonObject chargePanel(const ChargeInputs &in);

// The tickets' simulation lists: each line of a card option as the panel shows it.
[[nodiscard]] QJsonArray optionsJson(const QList<InstalmentOption> &options);

}  // namespace velatto::sales
