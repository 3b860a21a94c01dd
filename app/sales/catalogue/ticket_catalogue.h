#pragma once

#include "app/platform/clock.h"
#include "app/platform/notifier.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/catalogue/catalogue_entries.h"
#include "app/sales/catalogue/fluctuation_prices.h"
#include "app/sales/catalogue/lot_quantities.h"

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QObject>

#include <expected>
#include <functional>

namespace velatto::sales {

// Why the catalogue would not hand over an addition.
enum class CatalogueError {
  StaleDay,       // the page named another day than the one whose tickets are listed
  UnknownTicket,  // no such ticket on that day
  UnknownLot,     // no such lot on the open ticket
  NothingChosen,  // no quantity, or more than the day's stock
  NotAvailable,   // a day that is not on sale (before today, or not on the calendar)
};
[[nodiscard]] QString catalogueErrorText(CatalogueError error);

// The ticket picker's catalogue: the days on sale with their lowest price, the tickets and lots of
// the selected day with their effective prices and stock, and the quantities being prepared. It
// loads everything itself for the tenant; the page only names a day, a ticket, a lot and a
// quantity, and every price and stock figure of an addition comes from here.
class TicketCatalogue : public QObject {
  Q_OBJECT

 public:
  struct Services {
    SalesBackend backend;
    platform::Clock &clock;
    platform::Notifier &notifier;
  };

  static inline const QString kCalendarFailed = QStringLiteral("Erro ao carregar calendário");
  static inline const QString kDayFailed = QStringLiteral("Erro ao carregar ingressos");

  explicit TicketCatalogue(Services services, QObject *parent = nullptr);
  ~TicketCatalogue() override;

  // The tenant (empty while unknown) and whether the operator may sell over the stock (sold-out
  // availabilities are then listed). Nothing loads until both are known; a change reloads.
  void setContext(const QString &tenantId, std::optional<bool> stockOverride);

  void showMonth(const QDate &anyDayOfMonth);
  // Selects a day on sale and loads its tickets (earlier answers for other days are dropped).
  std::expected<void, CatalogueError> selectDay(const QString &day);
  // No day selected (the screen opened again: a reload keeps the lines, not the day).
  void clearDay();
  // Opens a ticket's card (closing any other) or closes it.
  std::expected<void, CatalogueError> toggleTicket(const QString &ticketId);
  std::expected<void, CatalogueError> setLotQuantity(const QString &loteId, int quantity);
  std::expected<void, CatalogueError> stepLotQuantity(const QString &loteId, int step);
  // The lots chosen of the open ticket on `day`, ready for the cart; their quantities are
  // cleared. Refused when the listed day is not `day` (the page acted on an older list).
  std::expected<TicketAddition, CatalogueError> takeAddition(const QString &day,
                                                             const QString &ticketId);

  // Drops the fluctuation prices so the next day load reads current ones (after a price block).
  void invalidatePrices();
  [[nodiscard]] FluctuationPrices &prices() { return *prices_; }

  [[nodiscard]] const QString &selectedDay() const { return selectedDay_; }
  [[nodiscard]] bool loadingCalendar() const { return loadingCalendar_; }
  [[nodiscard]] bool loadingDay() const { return loadingDay_; }
  [[nodiscard]] const QMap<QString, CalendarDay> &days() const { return days_; }
  [[nodiscard]] const QList<TicketEntry> &tickets() const { return tickets_; }
  [[nodiscard]] const std::optional<QString> &principalType() const { return principal_; }

  // The `catalogue` event the page renders (see catalogue_snapshot.h).
  [[nodiscard]] QJsonObject snapshot() const;

 signals:
  void changed();
  // The selected day changed (combos and stand-alone add-ons follow it).
  void daySelected(const QString &day);

 private:
  QCoro::Task<> loadTenant(quint64 context);
  QCoro::Task<std::optional<QString>> principalType(QString tenantId);
  QCoro::Task<QDate> horizonEnd(QString tenantId, QDate today);
  QCoro::Task<> loadCalendar(quint64 context);
  QCoro::Task<> loadDay(quint64 context, quint64 dayLoad, QString day);
  [[nodiscard]] bool overStock() const { return stockOverride_.value_or(false); }
  [[nodiscard]] const TicketEntry *openTicket() const;
  // Changes the quantities of a lot of the open ticket (refused for any other lot).
  std::expected<void, CatalogueError> changeLot(
      const QString &loteId, const std::function<void(const TicketEntry &)> &change);

  Services services_;
  FluctuationPrices *prices_;  // a child
  QString tenantId_;
  std::optional<bool> stockOverride_;
  // Answers that arrive after a newer context or day selection are dropped.
  quint64 context_ = 0;
  quint64 dayLoad_ = 0;

  std::optional<QString> principal_;
  QDate horizonEnd_;
  FluctuationTables tables_;
  QDate month_;
  QMap<QString, CalendarDay> days_;
  bool loadingCalendar_ = true;

  QString selectedDay_;
  QString ticketsDay_;  // the day `tickets_` belong to; empty while loading or after a failure
  bool loadingDay_ = false;
  QList<TicketEntry> tickets_;
  QString openTicketId_;
  LotQuantities quantities_;
};

}  // namespace velatto::sales
