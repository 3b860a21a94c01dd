#pragma once

#include "app/platform/notifier.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/checkout/lodging_rows.h"
#include "app/sales/checkout/order_writer.h"

#include <QCoroTask>

#include <expected>

// Writing a stay sold at the counter or by link: the order, one reservation per line, their unit
// allocation and nights, the units taken, and the counter's payments — and undoing such an order.
//
// Units are taken reservation by reservation through the backend, which locks the nights in date
// order: that is where two counters selling the last unit are serialised, and the loser takes
// nothing. Every take is recorded per reservation, so giving back returns exactly what was taken,
// once, however often it runs.
namespace velatto::sales {

struct LodgingOrder {
  OrderContext context;  // numero is filled in by the writer
  SaleDraft draft;
  LodgingAmounts amounts;
  QList<RegisteredPayment> payments;  // a counter sale's (none for a courtesy or a link)
  std::optional<QString> linkExpiry;  // a link: the order and its reservations stay pending
};

struct WrittenLodging {
  QString numero;
  QStringList reservationIds;  // in cart order
};

struct LodgingFailure {
  QString message;
  // The payments were taken but could not be recorded: the order must stay as it is (and the
  // journal entry with it) until they are.
  bool keepOrder = false;
};

// The write phases a lodging order adds to the order's own (phases::kNumber, phases::kOrder).
namespace phases {
inline const QString kReservations = QStringLiteral("reservas");
inline const QString kNights = QStringLiteral("diarias");
inline const QString kUnits = QStringLiteral("unidades");
inline const QString kPayments = QStringLiteral("pagamentos");
}  // namespace phases

// The price check of the reservation lines (the backend's re-check and the core's own re-pricing);
// the message that blocks the sale, none when the prices stand.
using LodgingPriceCheck = std::function<QCoro::Task<std::optional<QString>>(SaleDraft draft)>;

class LodgingWriter {
 public:
  LodgingWriter(SalesBackend backend, platform::Notifier &notifier, LodgingPriceCheck priceCheck,
                PhaseRecorder recordPhase, QString toastId);

  QCoro::Task<std::expected<WrittenLodging, LodgingFailure>> write(LodgingOrder order);

 private:
  QCoro::Task<std::expected<void, QString>> takeUnits(const LodgingOrder &order,
                                                      const QStringList &reservationIds);
  QCoro::Task<> allocate(const LodgingOrder &order, const QStringList &reservationIds);
  bool record(const QString &phase, const QString &numero);

  SalesBackend backend_;
  platform::Notifier &notifier_;
  LodgingPriceCheck priceCheck_;
  PhaseRecorder recordPhase_;
  QString toastId_;
};

// The payment rows of a counter stay, with ids that follow from the order's (so a second attempt
// finds the first one's rows). Empty without payments.
QCoro::Task<backend::BackendResult<void>> recordLodgingPayments(SalesBackend backend,
                                                                OrderContext context,
                                                                QList<RegisteredPayment> payments);

// Undoes a stay order that was not completed: gives back the units each reservation took (once),
// then deletes the nights, the reservations and the order. False when a step did not go through;
// the failure is reported (`cleanup_parcial`) and what is left stays for the next attempt.
QCoro::Task<bool> undoLodgingOrder(SalesBackend backend, QString orderId, QString reason);

}  // namespace velatto::sales
