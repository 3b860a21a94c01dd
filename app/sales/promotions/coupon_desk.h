#pragma once

#include "app/platform/notifier.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/screen/sale_screen.h"

#include <QObject>

#include <expected>

// Coupons of the sale: the operator types a code, the backend validates it against the sale
// (validar_cupom) and the coupon it answers is applied, after asking when it would replace a
// non-cumulative promotion. The page never sends a coupon record or an amount: only the code.
namespace velatto::sales {

class CouponDesk : public QObject {
  Q_OBJECT

 public:
  struct Services {
    SalesBackend backend;
    platform::Notifier &notifier;
    SaleScreen &screen;
  };

  // Where the code came from: typed in the coupon field, or a listed coupon's "Aplicar".
  enum class Source { Typed, Listed };

  enum class Outcome { Applied, Kept, Refused };

  static inline const QString kBlank = QStringLiteral("Digite um código de cupom");
  static inline const QString kNoTenant =
      QStringLiteral("Não foi possível identificar a empresa. Recarregue a página.");
  static inline const QString kCallFailed = QStringLiteral("Erro ao validar cupom.");
  static inline const QString kInvalid = QStringLiteral("Cupom inválido");
  static inline const QString kApplied = QStringLiteral("Cupom aplicado com sucesso!");

  explicit CouponDesk(Services services, QObject *parent = nullptr);

  // Validates and applies a code. Applied: the page clears the field (typed) or closes the dialog
  // (listed). A second code while one validates is refused.
  QCoro::Task<Outcome> apply(QString typed, Source source);
  void remove();

  // Validates the applied coupon again for the sale as it is now (before concluding): the
  // backend's refusal text when it is no longer valid.
  QCoro::Task<std::expected<void, QString>> recheck();

  // The code being validated, empty when none.
  [[nodiscard]] const QString &validating() const { return validating_; }

 signals:
  void changed();

 private:
  QCoro::Task<backend::BackendResult<QJsonObject>> validate(QString code);
  void setValidating(const QString &code);

  Services services_;
  QString validating_;
  quint64 generation_ = 0;
};

// The question asked when a non-cumulative coupon meets non-cumulative promotions, or none.
[[nodiscard]] std::optional<platform::ConfirmationRequest> couponConflict(
    const AppliedCoupon &coupon, const std::optional<PromotionResult> &promotions);

// The arguments of validar_cupom for a sale.
[[nodiscard]] QJsonObject couponValidationParams(const QString &code, const QString &tenantId,
                                                 const SaleDraft &draft, double subtotal);

}  // namespace velatto::sales
