#pragma once

#include "app/platform/page_state.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/addons/extras_counter.h"
#include "app/sales/catalogue/ticket_catalogue.h"
#include "app/sales/checkout/finalization_journal.h"
#include "app/sales/checkout/forced_sale_dialog.h"
#include "app/sales/checkout/post_sale.h"
#include "app/sales/checkout/reason_lists.h"
#include "app/sales/customer/customer_capture.h"
#include "app/sales/payments/charge_summary.h"
#include "app/sales/payments/payment_desk.h"
#include "app/sales/payments/payment_journal.h"
#include "app/sales/promotions/active_promotions.h"
#include "app/sales/promotions/coupon_desk.h"
#include "app/sales/promotions/discount_offers.h"
#include "app/sales/screen/payment_promotion_source.h"
#include "app/sales/screen/sale_finalization.h"
#include "app/sales/screen/sale_screen.h"

#include <QObject>

#include <tuple>

namespace velatto::sales {

// The counter as the page sees it: the sales screen with its draft, the customer capture, the
// ticket catalogue and the combo and add-on pickers that feed it, the forced-sale dialog between
// them, the promotion engine, coupons and the discount dialog's lists, and the charge panel with
// its payments. It keeps the parts in step (the catalogue's day is the screen's day, the
// operator's rights reach both) and runs the flows that cross them.
class SalesCounter : public QObject {
  Q_OBJECT

 public:
  struct Services {
    SalesBackend backend;
    platform::Clock &clock;
    platform::Notifier &notifier;
    platform::KeyValueStorage &sessionStorage;
    // The engine that prices the lines; none and `automaticPromotions` builds the backend's
    // (ActivePromotions), none without it leaves the lines unpriced (tests of other parts).
    PromotionPricer *promotions = nullptr;
    // The payment-method promotions; none reads them from the backend.
    PaymentPromotions *paymentPromotions = nullptr;
    // Where approved payments are kept until their sale is concluded (the per-user file when
    // empty).
    QString journalPath = {};
    bool automaticPromotions = false;
    platform::Clipboard *clipboard = nullptr;  // none: the temporary password is only shown
    // Where an order being written is recorded until it is complete (beside the payments
    // journal when empty).
    QString finalizationJournalPath = {};
    // Render and keep the ticket voucher (none: "Baixar Comprovante" reports the failure).
    documents::DocumentRenderer *documentRenderer = nullptr;
    platform::FileDownloads *downloads = nullptr;
    // The page's address (the park in its `tenant=` parameter); none: the window's own origin.
    const platform::PageState *page = nullptr;
    // The stay lines priced again by the lodging catalogue at checkout; none: the backend's
    // check alone.
    LodgingPriceCheck repriceStay = {};
  };

  // What became of the lots chosen on a ticket card.
  struct Addition {
    TicketAdditionResult::Kind kind = TicketAdditionResult::Kind::Ignored;
    QStringList itemIds;
    QString refusal;
    QString forcedSaleId;  // the dialog that now asks for the reason
  };

  explicit SalesCounter(Services services, QObject *parent = nullptr);
  ~SalesCounter() override;

  void setIdentity(const QString &tenantId, const QString &userId);
  void setPermissions(const session::PermissionState &permissions);
  void setSoldKinds(SoldKinds kinds);
  // The staff profile that sells (the order's seller, the operator's name after the sale).
  void setOperator(const QString &profileId, const QString &nome, const QString &email);

  // Adds the lots chosen on the open ticket of `day`. A blocked addition the operator may force
  // opens the forced-sale dialog; confirming it adds the lines with the forced-sale record.
  std::expected<Addition, CatalogueError> addChosenTickets(const QString &day,
                                                           const QString &ticketId);

  // Before a link or counter sale: lines whose sales closed since they were added are refused, or
  // forced through the dialog by an operator who may. True when the sale may go on.
  QCoro::Task<bool> recheckClosing();

  // Before concluding a sale: the lines priced again now and the applied coupon validated again.
  // The refusal text to show when the sale may not go on.
  QCoro::Task<std::expected<void, QString>> recheckDiscounts();

  // The `discounts` snapshot (discount_snapshot.h).
  [[nodiscard]] QJsonObject discountSnapshot() const;

  [[nodiscard]] SaleScreen &screen() { return *screen_; }
  [[nodiscard]] CouponDesk &coupons() { return *coupons_; }
  [[nodiscard]] DiscountOffers &offers() { return *offers_; }
  [[nodiscard]] TicketCatalogue &catalogue() { return *catalogue_; }
  [[nodiscard]] CustomerCapture &customers() { return *customers_; }
  [[nodiscard]] ForcedSaleDialog &forcedSale() { return *dialog_; }
  [[nodiscard]] PaymentDesk &payments() { return *desk_; }
  [[nodiscard]] ChargeSummary &summary() { return *summary_; }
  [[nodiscard]] ExtrasCounter &extras() { return *extras_; }
  [[nodiscard]] SaleFinalization &finalization() { return *finalization_; }
  [[nodiscard]] PostSaleView &postSale() { return *postSale_; }

 private:
  QCoro::Task<> forceAddition(TicketAddition addition, SaleBlocks blocks);
  void updateCatalogueContext();
  void recoverUnfinishedSale();
  // The price check of the lines before their items are written: the blocking text, if any.
  QCoro::Task<std::optional<QString>> checkPrices(SaleDraft draft);
  [[nodiscard]] PublicAddress publicAddress() const;
  QCoro::Task<std::optional<QString>> checkLodgingPrices(SaleDraft draft);

  Services services_;
  std::unique_ptr<ActivePromotions> engine_;  // before the screen, which prices with it
  SaleScreen *screen_;
  CouponDesk *coupons_;
  DiscountOffers *offers_;
  PaymentPromotionSource paymentPromotions_;  // before the summary, which asks it
  CustomerCapture *customers_;
  TicketCatalogue *catalogue_;
  ReasonLists *reasons_;
  ForcedSaleDialog *dialog_;
  PaymentJournal journal_;
  PaymentDesk *desk_;
  ChargeSummary *summary_;
  ExtrasCounter *extras_;
  FinalizationJournal finalizationJournal_;
  SaleFinalization *finalization_;
  PostSaleView *postSale_;
  QString tenantId_;
  QString userId_;
  session::PermissionState permissions_;
  bool screenOpened_ = false;
};

}  // namespace velatto::sales
