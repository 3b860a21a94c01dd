#pragma once

#include "app/platform/clock.h"
#include "app/sales/access/sales_backend.h"

#include <QDate>
#include <QJsonArray>
#include <QObject>

#include <optional>

// The lists of the discount dialog ("Descontos disponíveis hoje"): the tenant's active promotions
// and coupons, read again each time the dialog opens. A failed read keeps the list it had.
namespace velatto::sales {

struct SaleWindow {
  QString modo;
  QString inicio;  // yyyy-MM-dd or empty
  QString fim;
  QStringList datas;
  // Mode `especificas`: the day is listed; otherwise within the set bounds.
  [[nodiscard]] bool admits(const QString &day) const;
};

struct OfferedPromotion {
  QString id;
  QString nome;
  QString tipoNome;
  double prioridade = 0;
  SaleWindow venda;
  SaleWindow uso;
};

struct OfferedCoupon {
  QString id;
  QString codigo;
  std::optional<QString> nome;
  QString tipoDesconto;
  double valor = 0;
  QString validadeInicio;  // as stored: an instant, or a day
  QString validadeFim;
  std::optional<QString> promocaoId;
};

// Whether a coupon's validity covers `nowMs`. An end given as a day (or as a midnight) lasts the
// whole of that local day.
[[nodiscard]] bool couponValidAt(const OfferedCoupon &coupon, qint64 nowMs);

class DiscountOffers : public QObject {
  Q_OBJECT

 public:
  DiscountOffers(SalesBackend backend, platform::Clock &clock, QObject *parent = nullptr);

  // Reads both lists for the tenant (the dialog opened).
  void reload(const QString &tenantId);
  void clear();

  [[nodiscard]] bool loadingPromotions() const { return loadingPromotions_; }
  [[nodiscard]] bool loadingCoupons() const { return loadingCoupons_; }
  [[nodiscard]] const QList<OfferedPromotion> &promotions() const { return promotions_; }
  [[nodiscard]] const QList<OfferedCoupon> &coupons() const { return coupons_; }

 signals:
  void changed();

 private:
  QCoro::Task<> loadPromotions(QString tenantId, quint64 generation);
  QCoro::Task<> loadCoupons(QString tenantId, quint64 generation);

  SalesBackend backend_;
  platform::Clock &clock_;
  quint64 generation_ = 0;
  bool loadingPromotions_ = false;
  bool loadingCoupons_ = false;
  QList<OfferedPromotion> promotions_;
  QList<OfferedCoupon> coupons_;
};

}  // namespace velatto::sales
