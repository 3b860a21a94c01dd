#pragma once

#include "app/sales/checkout/order_rows.h"
#include "app/sales/draft/sale_draft.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

// What a lodging order writes, built from the draft's reservation lines alone: the amounts, the
// order row of a counter sale, courtesy or link, one reservation per line with its nights, the
// payment rows, the checkout lines of a link and the alternatives of a quote. Row ids are chosen
// here, before the first write, so a write whose answer was lost is looked up, not repeated.
namespace velatto::sales {

// The amounts of a lodging order over all its lines, given the order-level discount D (which
// already includes the promotions inside the nightly prices).
struct LodgingAmounts {
  double semImposto = 0;        // S
  double antesPromocoes = 0;    // O: every night at its price before promotions
  double promocaoEmbutida = 0;  // E = max(0, O − S)
  double comImposto = 0;        // W: the card price
  double pixComImposto = 0;     // X
  double imposto = 0;           // T = W − S
  double descontoExtra = 0;     // Y = max(0, D − E)
  double totalDue = 0;          // max(W − Y, 0)

  // What PIX charges: X less the extra discount in X's proportion, never below 0.
  [[nodiscard]] double pixTotal() const;
};
[[nodiscard]] LodgingAmounts lodgingAmounts(const QList<LodgingItem> &items, double discount);

// The typed view of what a line carries besides its prices.
[[nodiscard]] QString lodgingTypeId(const LodgingItem &item);
[[nodiscard]] bool isCampingLine(const LodgingItem &item);
[[nodiscard]] int unitsTaken(const LodgingItem &item);  // quantidadeConsumida, else 1
[[nodiscard]] QList<int> childAges(const LodgingItem &item);

// The `pedidos` row of a counter sale or a courtesy of stays.
[[nodiscard]] QJsonObject lodgingCounterOrderRow(const OrderContext &context,
                                                 const SaleDraft &draft,
                                                 const LodgingAmounts &amounts,
                                                 const QList<RegisteredPayment> &payments);
// The pending `pedidos` row of a stay sold by link.
[[nodiscard]] QJsonObject lodgingLinkOrderRow(const OrderContext &context, const SaleDraft &draft,
                                              const LodgingAmounts &amounts,
                                              const QString &expiraEm);

// One `reservas` row per line (status `confirmada` or `pendente`), with the given ids.
[[nodiscard]] QJsonArray reservationRows(const OrderContext &context, const SaleDraft &draft,
                                         const QStringList &reservationIds, const QString &status);
// The `reserva_diarias` rows of every line, one per night.
[[nodiscard]] QJsonArray nightRows(const SaleDraft &draft, const QStringList &reservationIds);
// One approved `pagamentos` row per registered payment, with the given ids.
[[nodiscard]] QJsonArray lodgingPaymentRows(const OrderContext &context,
                                            const QList<RegisteredPayment> &payments,
                                            const QStringList &paymentIds);

// The checkout's methods from the lines' plans: a PIX-only plan removes the cards, a card-only
// plan removes PIX; nothing left offers all three.
[[nodiscard]] QStringList lodgingCheckoutMethods(const QStringList &planPaymentForms);
// One checkout line per reservation: "{tipo} — {plano} ({n}x)" at its card price.
[[nodiscard]] QJsonArray lodgingLinkItems(const QList<LodgingItem> &items);
// The alternatives of a lodging quote.
[[nodiscard]] QJsonArray lodgingQuoteItems(const QList<LodgingItem> &items);

// The audit descriptions.
[[nodiscard]] QString lodgingSaleDescription(const QString &numero, const QString &cliente,
                                             int reservations, double total);
[[nodiscard]] QString lodgingCourtesyDescription(const QString &numero, const QString &cliente,
                                                 const QString &motivo);
[[nodiscard]] QString lodgingLinkDescription(const QString &numero, const QString &cliente,
                                             int reservations, double total);

}  // namespace velatto::sales
