#pragma once

#include "app/lodging/camping_rates.h"
#include "app/lodging/lodging_backend.h"
#include "app/platform/notifier.h"
#include "app/sales/draft/sale_draft.h"

#include <QCoroTask>
#include <QObject>

#include <expected>

namespace velatto::lodging {

// Texts of a camping refusal, as the camping form shows them.
[[nodiscard]] QString campingRefusalText(const CampingRefusal &refusal);

// The camping catalogue of a tenant: the areas, the camping plan, the camping seasons and each
// area's rate, loaded once per tenant (reload() reads them again).
class CampingCatalogue : public QObject {
  Q_OBJECT

 public:
  struct Services {
    LodgingBackend backend;
    platform::Notifier &notifier;
  };

  explicit CampingCatalogue(Services services, QObject *parent = nullptr);

  void setTenant(const QString &tenantId);
  void reload();

  [[nodiscard]] bool loading() const { return loading_; }
  [[nodiscard]] bool failed() const { return failed_; }
  [[nodiscard]] const CampingData &data() const { return data_; }

  [[nodiscard]] std::expected<CampingPrice, CampingRefusal> price(
      const QString &areaId, const Stay &stay, int adultos, const QList<int> &idadesCriancas) const;
  // The reservation item of a camping stay: the camping plan ("Camping"), its tax on the total,
  // the card and PIX prices equal, one spot, the units the area counts.
  [[nodiscard]] std::expected<sales::LodgingItem, CampingRefusal> reservationItem(
      const QString &itemId, const QString &areaId, const Stay &stay, int adultos,
      const QList<int> &idadesCriancas) const;

 signals:
  void changed();

 private:
  QCoro::Task<> load(quint64 generation, QString tenantId);

  Services services_;
  QString tenantId_;
  quint64 generation_ = 0;
  bool loading_ = false;
  bool loaded_ = false;
  bool failed_ = false;
  CampingData data_;
};

}  // namespace velatto::lodging
