#pragma once

#include "app/platform/clock.h"
#include "app/platform/key_value_storage.h"
#include "app/platform/notifier.h"
#include "app/sales/draft/cart_edits.h"
#include "app/sales/draft/combo_addition.h"
#include "app/sales/draft/draft_autosave.h"
#include "app/sales/draft/manual_discount.h"
#include "app/sales/draft/sale_draft.h"
#include "app/sales/draft/sale_draft_json.h"
#include "app/sales/draft/ticket_addition.h"
#include "app/sales/draft/totals.h"
#include "app/sales/promotions/promotion_schedule.h"
#include "app/sales/screen/sale_snapshot.h"
#include "app/session/permission_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>

#include <expected>

namespace velatto::sales {

// Why the screen refused an edit.
enum class EditError { NotFound, NotAllowed, Busy, Invalid, HasPayments, PaymentsNotConcluded };
using EditResult = std::expected<void, EditError>;

// How the sales screen was opened: the address may ask to start on lodging with a period.
struct ScreenOpening {
  bool lodging = false;
  std::optional<QString> checkin;
  std::optional<QString> checkout;
};

// The sales screen's state in the core: the draft and what is saved beside it, the operator's
// permissions, and every operation the page may ask for. After each change it keeps the draft's
// invariants (stand-alone add-ons follow the selected day, per-ticket add-ons leave with their
// ticket group, the manual discount stays within the limit, the lodging promotion summary is
// current), schedules the promotions, mirrors the data to
// session storage and announces the new state with `changed()`.
class SaleScreen : public QObject {
  Q_OBJECT

 public:
  struct Services {
    platform::Clock &clock;
    platform::Notifier &notifier;
    platform::KeyValueStorage &sessionStorage;
    PromotionPricer *promotions = nullptr;  // none: the promotion result stays empty
  };

  explicit SaleScreen(Services services, QObject *parent = nullptr);
  ~SaleScreen() override;

  // ---- context from the session
  // The tenant and the signed-in operator (either empty while unknown). When they change from a
  // known pair to anything else, the sale in progress is dropped from the screen: another
  // operator or tenant never sees nor inherits it (its saved copy stays under its own key).
  void setIdentity(const QString &tenantId, const QString &userId);
  void setPermissions(const session::PermissionState &permissions);
  // Which stays the tenant sells: the kind-of-sale step shows when it sells either.
  void setSoldKinds(SoldKinds kinds);

  // ---- lifecycle
  void open(const ScreenOpening &opening = ScreenOpening());
  void setFinalizing(bool finalizing);
  void setPostSaleShown(bool shown);
  // The finished sale's view is on the screen: its draft is not sold again.
  [[nodiscard]] bool postSaleShown() const { return postSaleShown_; }
  // The current data becomes the saved state (after a successful sale).
  void markCurrentAsSaved();
  // A sale whose writing was cut short and undone comes back to the screen as it was.
  void restoreData(const SaleScreenData &data);
  // Starts over. Refused while the sale holds payments it was not concluded with: that money
  // would otherwise leave the screen with no order behind it.
  EditResult newSale();

  // ---- the catalogue's selected day (not part of the draft)
  void selectDay(const QString &day);

  // ---- products
  // The lots of a ticket resolved by the catalogue; see draft/ticket_addition.h.
  TicketAdditionResult addTicket(const TicketAddition &addition);
  ComboAdditionResult addCombo(const ComboOffer &offer, int quantity);
  EditResult adjustQuantity(const QString &itemId, int step);
  EditResult overrideUnitPrice(const QString &itemId, double price);
  EditResult removeLine(const QString &itemId);
  EditResult removeCombo(const QString &grupoId);
  EditResult removeLodgingItem(const QString &itemId);
  // Asks first; true when the cart was cleared.
  QCoro::Task<bool> clearCart();
  EditResult updateParticipant(const QString &itemId, int index, const ParticipantChanges &changes);
  // The chosen add-ons of a ticket group, and the stand-alone ones, as the add-on pickers priced
  // them (addons/extras_counter.h).
  void setTicketAddons(const QString &groupKey, const QList<AddonSelection> &addons);
  void setStandaloneAddons(const QList<AddonSelection> &addons);
  void setLodgingPeriod(const std::optional<QString> &checkin,
                        const std::optional<QString> &checkout);
  EditResult addLodgingItem(const LodgingItem &item);
  // The closing of these ticket groups forced with a reason (confirmed at finalization).
  void forceClosing(const QStringList &groupKeys, const QString &reason);
  // Asks when the switch would empty something; true when the kind was set.
  QCoro::Task<bool> chooseKind(KindChoice choice);

  // ---- customer
  // `announce`: the "Cliente: {nome}" notice (the completion dialog replaces silently).
  void selectCustomer(const QJsonObject &customer, bool announce = true);
  void clearCustomer();
  void setCustomerSearch(const QString &text);

  // ---- discounts
  ManualDiscountOutcome enterManualDiscount(const QString &typed);
  void setDiscountMode(DiscountMode mode);
  void setAutomaticDiscountRemoved(bool removed);
  // A coupon the backend validated for this sale (coupons/coupon_desk.h validates typed codes).
  void applyCoupon(const AppliedCoupon &coupon);
  void removeCoupon();

  // ---- promotions
  // Prices the lines now (before concluding a sale: the cart may have waited past midnight or a
  // pending run). True when the promotion result is current.
  QCoro::Task<bool> repricePromotions();

  // ---- charging
  EditResult setChargingMode(std::optional<ChargingMode> mode);
  EditResult setLinkValidity(int hours);
  EditResult setQuoteValidity(int hours);
  EditResult setPaymentMethod(const QString &method);
  void setCourtesyReason(const QString &reason);
  void setPayments(const QList<RegisteredPayment> &payments);
  // One payment registered, changed (by id) or dropped.
  void addPayment(const RegisteredPayment &payment);
  EditResult updatePayment(const RegisteredPayment &payment);
  EditResult removePayment(const QString &paymentId);

  // ---- reading
  [[nodiscard]] const SaleScreenData &data() const { return data_; }
  [[nodiscard]] const SaleDraft &draft() const { return data_.rascunho; }
  [[nodiscard]] const session::PermissionState &permissions() const { return permissions_; }
  [[nodiscard]] SaleTotals totals() const;
  [[nodiscard]] const QString &selectedDay() const { return selectedDay_; }
  [[nodiscard]] const QString &tenantId() const { return tenantId_; }
  [[nodiscard]] const QString &userId() const { return userId_; }
  [[nodiscard]] bool isDirty() const { return autosave_.isDirty(); }
  [[nodiscard]] bool leaveGuardActive() const;
  [[nodiscard]] bool promotionsPending() const { return promotions_.pending(); }
  [[nodiscard]] bool finalizing() const { return finalizing_; }
  // The view-model the page renders (see sale_snapshot.h).
  [[nodiscard]] QJsonObject snapshot() const;

 signals:
  void changed();
  // The page showed the screen (again, after a reload).
  void opened();
  // The sale was written: what it held is saved.
  void concluded();
  // The saved copy of an unfinished sale replaced the data.
  void restored();

 private:
  void commit();
  void tryRestore();
  void applyPromotionResult(std::optional<PromotionResult> result);
  // Hands the current inputs to the schedule; true when the result must be cleared at once.
  bool schedulePromotions();
  void watchMidnight();
  [[nodiscard]] bool savingEnabled() const;
  [[nodiscard]] SaleScreenData initialData(const ScreenOpening &opening) const;

  Services services_;
  SaleScreenData data_;
  // Loading until the first permission set arrives: limits are unknown, so nothing is lowered.
  session::PermissionState permissions_;
  QString tenantId_;
  QString userId_;
  SoldKinds soldKinds_;
  QString selectedDay_;
  bool finalizing_ = false;
  bool postSaleShown_ = false;
  bool concluded_ = false;  // the payments shown belong to an order already written
  bool opened_ = false;     // the saved copy is restored only into an opened screen
  DraftAutosave autosave_;
  PromotionSchedule promotions_;
  std::unique_ptr<platform::Timer> midnight_;  // the day's promotions end with the day
  QDate midnightOf_;
  QJsonObject dataJson_;  // the JSON of the data at the last commit
  DraftJsonMemo jsonMemo_;
  mutable SnapshotMemo snapshotMemo_;
};

}  // namespace velatto::sales
