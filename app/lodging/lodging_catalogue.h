#pragma once

#include "app/lodging/lodging_backend.h"
#include "app/lodging/lodging_rates.h"
#include "app/platform/clock.h"
#include "app/platform/notifier.h"
#include "app/sales/draft/sale_draft.h"

#include <QCoroTask>
#include <QObject>

#include <expected>

namespace velatto::lodging {

// Why a stay could not become a reservation item.
enum class StayRefusal {
  InvalidStay,          // no check-in/check-out, or no night between them
  UnknownType,          // not a listed type for this stay and occupancy
  UnknownPlan,          // not a plan offered for this type and stay
  AvailabilityUnknown,  // the units left are not known yet (or their read failed)
  SoldOut,              // a night without units left, or a stop-sell night
  NoRate,               // some night has no rate: "Sem tarifa"
};
[[nodiscard]] QString stayRefusalText(StayRefusal refusal, const QString &typeName = {});

// The lodging catalogue of a sales screen: everything a tenant's stays are priced from, loaded once
// per tenant, plus the two per-stay reads (units left and units sold), read again at every change
// of the stay. The page names a type, a plan and an occupancy; every price comes from here.
class LodgingCatalogue : public QObject {
  Q_OBJECT

 public:
  struct Services {
    LodgingBackend backend;
    platform::Clock &clock;
    platform::Notifier &notifier;
  };

  static inline const QString kLoadFailed = QStringLiteral("Falha ao carregar acomodações.");
  static inline const QString kLogFailed = QStringLiteral("Erro ao carregar dados de hospedagem");

  explicit LodgingCatalogue(Services services, QObject *parent = nullptr);

  // The tenant (empty while unknown); a new tenant loads everything again.
  void setTenant(const QString &tenantId);
  // Loads everything again for the same tenant.
  void reload();
  // The stay being priced (invalid days while unset); a change reads its units again.
  void setStay(const Stay &stay);
  // Reads the stay's units left and units sold again (at checkout: the demand may have moved a
  // level); done when they are read.
  QCoro::Task<> refreshStay();

  [[nodiscard]] bool loading() const { return loading_; }
  [[nodiscard]] bool failed() const { return failed_; }
  [[nodiscard]] bool readingStay() const { return readingStay_; }
  [[nodiscard]] const LodgingData &data() const { return data_; }
  [[nodiscard]] const Stay &stay() const { return stay_; }
  [[nodiscard]] const StayFigures &figures() const { return figures_; }

  [[nodiscard]] QList<ListedType> listed(const Occupancy &occupancy) const;
  [[nodiscard]] std::optional<StayPrice> price(const QString &typeId, const QString &planId,
                                               const Occupancy &occupancy) const;
  // The reservation item for the cart: only for a listed type with an offered plan, known units
  // left, and a rate for every night. Totals rounded to cents.
  [[nodiscard]] std::expected<sales::LodgingItem, StayRefusal> reservationItem(
      const QString &itemId, const QString &typeId, const QString &planId,
      const Occupancy &occupancy) const;

 signals:
  void changed();

 private:
  QCoro::Task<> load(quint64 generation, QString tenantId);
  QCoro::Task<> readStay(quint64 generation, QString tenantId, Stay stay);
  void startStayRead();

  Services services_;
  QString tenantId_;
  quint64 loadGeneration_ = 0;
  quint64 stayGeneration_ = 0;
  bool loading_ = false;
  bool loaded_ = false;
  bool failed_ = false;
  bool readingStay_ = false;
  LodgingData data_;
  Stay stay_;
  StayFigures figures_;
};

// The reservation item of a priced stay (pure: the catalogue's last step, kept apart for tests).
[[nodiscard]] sales::LodgingItem reservationItemOf(const QString &itemId,
                                                   const AccommodationType &type,
                                                   const RatePlan &plan, const Occupancy &occupancy,
                                                   const StayPrice &price);

}  // namespace velatto::lodging
