#pragma once

#include "app/sales/access/sales_backend.h"
#include "app/sales/catalogue/ticket_catalogue.h"
#include "app/sales/checkout/forced_sale_dialog.h"
#include "app/sales/checkout/reason_lists.h"
#include "app/sales/customer/customer_capture.h"
#include "app/sales/screen/sale_screen.h"

#include <QObject>

namespace velatto::sales {

// The counter as the page sees it: the sales screen with its draft, the customer capture and the
// ticket catalogue that feed it, and the forced-sale dialog between them. It keeps the parts in
// step (the catalogue's day is the screen's day, the operator's rights reach both) and runs the
// flows that cross them.
class SalesCounter : public QObject {
  Q_OBJECT

 public:
  struct Services {
    SalesBackend backend;
    platform::Clock &clock;
    platform::Notifier &notifier;
    platform::KeyValueStorage &sessionStorage;
    PromotionPricer *promotions = nullptr;
    platform::Clipboard *clipboard = nullptr;  // none: the temporary password is only shown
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

  // Adds the lots chosen on the open ticket of `day`. A blocked addition the operator may force
  // opens the forced-sale dialog; confirming it adds the lines with the forced-sale record.
  std::expected<Addition, CatalogueError> addChosenTickets(const QString &day,
                                                           const QString &ticketId);

  // Before a link or counter sale: lines whose sales closed since they were added are refused, or
  // forced through the dialog by an operator who may. True when the sale may go on.
  QCoro::Task<bool> recheckClosing();

  [[nodiscard]] SaleScreen &screen() { return *screen_; }
  [[nodiscard]] TicketCatalogue &catalogue() { return *catalogue_; }
  [[nodiscard]] CustomerCapture &customers() { return *customers_; }
  [[nodiscard]] ForcedSaleDialog &forcedSale() { return *dialog_; }

 private:
  QCoro::Task<> forceAddition(TicketAddition addition, SaleBlocks blocks);
  void updateCatalogueContext();

  Services services_;
  SaleScreen *screen_;
  CustomerCapture *customers_;
  TicketCatalogue *catalogue_;
  ReasonLists *reasons_;
  ForcedSaleDialog *dialog_;
  QString tenantId_;
  QString userId_;
  session::PermissionState permissions_;
};

}  // namespace velatto::sales
