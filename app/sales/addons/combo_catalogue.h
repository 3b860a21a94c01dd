#pragma once

#include "app/platform/clock.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/addons/combo_listing.h"
#include "app/sales/catalogue/fluctuation_prices.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace velatto::sales {

// The combos of the tenant that can be sold for the selected day, priced with the day's
// fluctuation prices (shared with the ticket catalogue) and with the day's ticket stock. It loads
// again when the tenant or the day changes; a failed read lists nothing. Whether a combo may be
// sold is judged at the moment it is shown or added (its sale window, cutoff and global maximum,
// and the closing of its tickets' sales for the day), and the list announces itself again when a
// listed combo's cutoff or closing passes.
class ComboCatalogue : public QObject {
  Q_OBJECT

 public:
  struct Services {
    SalesBackend backend;
    platform::Clock &clock;
    FluctuationPrices &prices;
  };

  // Fluctuation prices are read up to this many days ahead (and always up to the day itself).
  static constexpr int kPriceDays = 95;

  explicit ComboCatalogue(Services services, QObject *parent = nullptr);
  ~ComboCatalogue() override;

  // Tenant and day (either empty: nothing to list).
  void setContext(const QString &tenantId, const QString &day);

  [[nodiscard]] bool loading() const { return loading_; }
  [[nodiscard]] const QString &day() const { return day_; }
  // The day the listings belong to; empty while loading or without a day.
  [[nodiscard]] const QString &listedDay() const { return listedDay_; }
  [[nodiscard]] const QList<ComboListing> &listings() const { return listings_; }
  [[nodiscard]] const ComboListing *listing(const QString &comboId) const;
  // Whether the listed combo may be sold now (window, cutoff and sold-out rules).
  [[nodiscard]] bool sellableNow(const ComboListing &listing) const;

 signals:
  void changed();

 private:
  QCoro::Task<> load(quint64 generation, QString tenantId, QString day);
  void scheduleNextCutoff();

  Services services_;
  QString tenantId_;
  QString day_;
  QString listedDay_;
  bool loading_ = false;
  quint64 generation_ = 0;  // answers for an older tenant or day are dropped
  QList<ComboListing> listings_;
  std::unique_ptr<platform::Timer> cutoffTimer_;
};

}  // namespace velatto::sales
