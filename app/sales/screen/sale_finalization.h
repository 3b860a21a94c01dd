#pragma once

#include "app/platform/clock.h"
#include "app/platform/notifier.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/checkout/finalization_journal.h"
#include "app/sales/checkout/lodging_writer.h"
#include "app/sales/checkout/order_writer.h"
#include "app/sales/checkout/payment_link.h"
#include "app/sales/checkout/post_sale.h"
#include "app/sales/payments/fee_settings.h"
#include "app/sales/screen/sale_screen.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace velatto::sales {

// "Concluir venda" for a counter sale, a courtesy, a payment link or a ticket quote: the processing
// flag, the re-checks (closing times, promotions and coupon, rights and limits, payments, payment
// account; for a link also the customer's data and everything the checkout provider needs), then
// the order written phase by phase under the finalization journal, the audit entry or the link,
// the outside notification last, the post-sale result. A failure undoes what was written (a link
// is withdrawn at the provider first) and leaves the draft as it was. An attempt a crash cut short
// is settled at the next start: a completed order shows its post-sale view, anything else is
// undone and the draft and payments come back.
class SaleFinalization : public QObject {
  Q_OBJECT

 public:
  struct Services {
    SalesBackend backend;
    platform::Clock &clock;
    platform::Notifier &notifier;
    SaleScreen &screen;
    FinalizationJournal &journal;
    // Lines whose sales closed meanwhile refused or forced; true when the sale may go on.
    std::function<QCoro::Task<bool>()> recheckClosing;
    // The promotions priced again and the coupon validated again; the refusal text otherwise.
    std::function<QCoro::Task<std::expected<void, QString>>()> recheckDiscounts;
    PriceCheck priceCheck;
    // Before a link: the customer completed through the completion dialog when data is missing;
    // false when the operator cancelled.
    std::function<QCoro::Task<bool>()> ensureLinkData = {};
    // The fee settings the summary loaded (none yet: they are read here).
    std::function<std::optional<FeeSettings>()> loadedFees = {};
    // Where the page runs and where customers open links and quotes.
    std::function<PublicAddress()> publicAddress = {};
    // The stay lines priced again (units sold refreshed) and checked by the backend.
    LodgingPriceCheck lodgingPriceCheck = {};
  };

  explicit SaleFinalization(Services services, QObject *parent = nullptr);

  // The staff profile that sells (vendedor_id, the operator's name on the post-sale view).
  void setOperator(const QString &profileId, const QString &nome, const QString &email);

  // Runs the flow the charging mode asks for; does nothing while another runs.
  QCoro::Task<> finalize();
  // Settles an attempt this operator left unfinished (at start, and before the next attempt).
  // True when nothing is left unfinished.
  QCoro::Task<bool> recover();

  [[nodiscard]] bool running() const { return running_; }

 signals:
  // The order is complete: the post-sale view shows it.
  void concluded(const velatto::sales::PostSaleResult &result);

 private:
  QCoro::Task<> counterSale();
  QCoro::Task<> linkSale();
  QCoro::Task<> quote();
  // The stay flows: at the counter (or as a courtesy), by payment link, as a quote.
  QCoro::Task<> lodgingCounter();
  QCoro::Task<> lodgingLink();
  QCoro::Task<> lodgingQuote();
  // Refusals every stay flow shares (the stay, its lines, a check-in already past).
  [[nodiscard]] std::optional<QString> stayRefusal(const QString &noLines) const;
  // The order written under the journal; the post-sale result once complete, none after a
  // failure (already shown).
  QCoro::Task<std::optional<PostSaleResult>> writeStay(LodgingOrder order, QString fallback,
                                                       std::shared_ptr<FinalizationEntry> entry);
  [[nodiscard]] std::shared_ptr<FinalizationEntry> startEntry(const OrderContext &context,
                                                              const SaleScreenData &data);
  QCoro::Task<> auditStay(backend::AuditEntry entry);
  // The payment rows of a stay whose payments were taken but not recorded; true once they are.
  QCoro::Task<bool> recordMissingPayments(FinalizationEntry entry);
  // The post-sale view of a stay completed once its payments were recorded.
  [[nodiscard]] PostSaleResult recoveredStaySale(const FinalizationEntry &entry) const;
  // Its `payment` audit entry, written once the sale is complete.
  [[nodiscard]] backend::AuditEntry recoveredStayAudit(const FinalizationEntry &entry,
                                                       const PostSaleResult &result) const;
  // Settles an unfinished attempt first; false when it is still unsettled (refused).
  QCoro::Task<bool> settledBeforeStart();
  QCoro::Task<OnlinePaymentConfig> onlineConfig();
  // What a payment link is made of once its order is written.
  struct LinkIssue {
    OrderContext context;  // with the order's number
    QJsonObject customer;  // linkCustomer()
    QString clienteNome;
    QString clienteEmail;
    double total = 0;  // rounded to cents
    int validadeHoras = 24;
    QJsonArray items;
    QStringList methods;
    std::optional<int> maxParcelas;
    OnlinePaymentConfig config;
  };
  // The link record and the provider's checkout; the failure's text otherwise (the caller undoes
  // the order, withdrawing the link when it was recorded in the entry).
  QCoro::Task<std::expected<PaymentLinkResult, QString>> issueLink(
      LinkIssue issue, std::shared_ptr<FinalizationEntry> entry);
  // An order context for this tenant, operator and seller, with a fresh order id and now.
  [[nodiscard]] OrderContext newOrderContext() const;
  void refuse(const QString &text);
  // The order is complete: the journal keeps its post-sale result until it is shown.
  void markConcluded(FinalizationEntry &entry, const PostSaleResult &result);
  // The success notice, the draft saved, the post-sale view, the journal entry done.
  void announce(const PostSaleResult &result, const QString &text);
  // Records the phase about to be written in the journal; false stops the flow before it.
  bool recordPhase(FinalizationEntry &entry, const QString &phase, const QString &numero);
  QCoro::Task<FeeSettings> feeSettings();
  // Withdraws the entry's link and undoes its order.
  enum class Undoing { Undone, Kept, Unsettled };  // Kept: its link was paid, the order stands
  QCoro::Task<Undoing> undo(FinalizationEntry entry);
  QCoro::Task<std::expected<std::pair<QString, QHash<QString, QStringList>>, QString>>
  accountAndInstructions(SaleDraft draft);
  QCoro::Task<> completed(OrderContext context, SaleDraft draft, SaleTotals totals,
                          PostSaleResult result);
  QCoro::Task<> failed(FinalizationEntry entry, QString message, QString fallback);
  QCoro::Task<bool> settle();
  [[nodiscard]] QString owner() const;
  [[nodiscard]] QString operatorName() const;

  Services services_;
  bool running_ = false;
  bool recovering_ = false;
  QString profileId_;
  QString profileName_;
  QString userEmail_;
  // The online payment configuration, loaded once per tenant.
  QString configTenant_;
  std::optional<OnlinePaymentConfig> config_;
};

}  // namespace velatto::sales
