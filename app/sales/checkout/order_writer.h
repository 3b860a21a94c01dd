#pragma once

#include "app/platform/notifier.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/checkout/order_rows.h"
#include "app/sales/checkout/post_sale.h"
#include "app/sales/checkout/verified_writes.h"

#include <QCoroTask>

#include <expected>
#include <functional>

// Writing a counter sale, a courtesy or a payment link's order, phase after phase, and undoing an
// order that was not completed.
//
// Round trips do not grow with the cart: the item rows, the participants' codes, the participant
// rows and the stock of every line each go in one call. Every row id is chosen before the first
// write, so a write whose answer was lost is looked up (and sent again only when it did not
// happen); the stock call is idempotent per order and line. Before each write phase the caller's
// hook records the phase (the finalization journal); a hook that cannot record stops the sale
// before that write.
namespace velatto::sales {

struct CounterOrder {
  OrderContext context;  // numero is filled in by the writer
  SaleDraft draft;
  SaleTotals totals;
  QList<RegisteredPayment> payments;
  QHash<QString, QStringList> voucherInstructions;  // ticket type id -> its instruction lines
  // A payment-link order: pending and without participant codes (they come with the payment),
  // or, when the discounts cover everything, a paid courtesy with codes.
  std::optional<LinkAmounts> link;

  [[nodiscard]] bool freeOrder() const { return context.courtesy || (link && link->free); }
  [[nodiscard]] bool participantCodes() const { return !link || link->free; }
};

struct WrittenOrder {
  QString numero;
  QList<VoucherItem> itens;
};

// The message that blocks the sale because a price changed; none when the prices stand.
using PriceCheck = std::function<QCoro::Task<std::optional<QString>>(SaleDraft draft)>;
// Records the phase about to be written (and the order number once known); false stops the sale.
using PhaseRecorder = std::function<bool(const QString &phase, const QString &numero)>;

// The write phases, in order, as the journal names them.
namespace phases {
inline const QString kNumber = QStringLiteral("numero");
inline const QString kOrder = QStringLiteral("pedido");
inline const QString kItems = QStringLiteral("itens");
inline const QString kParticipants = QStringLiteral("pessoas");
inline const QString kStock = QStringLiteral("estoque");
inline const QString kGifts = QStringLiteral("brindes");
inline const QString kAddons = QStringLiteral("adicionais");
inline const QString kCombos = QStringLiteral("combos");
}  // namespace phases

class OrderWriter {
 public:
  OrderWriter(SalesBackend backend, platform::Notifier &notifier, PriceCheck priceCheck,
              PhaseRecorder recordPhase, QString toastId);

  // The order with its items, participants and codes, stock, gifts, add-ons and combo counters;
  // or the text that explains the failure (the caller then undoes the order).
  QCoro::Task<std::expected<WrittenOrder, QString>> write(CounterOrder order);

 private:
  QCoro::Task<std::expected<QString, QString>> orderNumber(QString tenantId);
  QCoro::Task<std::expected<QStringList, QString>> codes(QString tenantId, int count);
  QCoro::Task<> issueGifts(const CounterOrder &order);
  QCoro::Task<> auditForcedSales(const CounterOrder &order);
  bool record(const QString &phase, const QString &numero);

  SalesBackend backend_;
  platform::Notifier &notifier_;
  PriceCheck priceCheck_;
  PhaseRecorder recordPhase_;
  QString toastId_;
};

// Undoes an order that was not completed: gives back exactly the stock it took (tickets and
// add-ons, each once however often this runs), then deletes its items, add-ons and the order.
// False when a step did not go through: what is left stays for the next attempt (stock that could
// not be given back keeps the order's rows, so it is never lost track of).
QCoro::Task<bool> undoOrder(SalesBackend backend, QString orderId);

}  // namespace velatto::sales
