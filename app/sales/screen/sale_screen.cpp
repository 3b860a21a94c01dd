/*
 * Holds the sales screen's state and runs every edit through one pipeline. Each edit method
 * changes the draft or the data beside it, then calls commit(). commit() prunes dependent records,
 * bounds the manual discount once permissions have loaded, refreshes the lodging promotion summary
 * and hands the inputs to the promotion schedule. It then re-serialises the data, passes it to the
 * autosave and emits changed(). Promotion results arrive through the schedule's callback and take
 * the same path, and a midnight timer feeds the schedule again when the day in its inputs changes.
 * Refused edits return an EditError before reaching commit(), and restoring a saved copy is
 * attempted from open, identity, finalizing and post-sale changes under the gates in tryRestore().
 */
#include "app/sales/screen/sale_screen.h"

#include "app/sales/checkout/closing_recheck.h"
#include "app/sales/common/permission_keys.h"
#include "app/sales/common/person_name.h"
#include "app/sales/draft/forced_sale_records.h"
#include "app/sales/draft/leave_guard.h"
#include "app/sales/draft/lodging_promotion_summary.h"
#include "app/sales/draft/sale_draft_json.h"
#include "app/sales/screen/sale_snapshot.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace velatto::sales {

namespace {

using platform::ToastKind;

// True when any line carries this item id; lets removeLine tell a missing line (NotFound) apart
// from one that sales::removeLine declines to remove (NotAllowed).
bool hasLine(const SaleDraft &draft, const QString &itemId) {
  return std::any_of(draft.itens.begin(), draft.itens.end(),
                     [&](const TicketLine &line) { return line.itemId == itemId; });
}

// Shown when a saved copy replaces the data; the constant id below is passed with it to the
// notifier's toast.
const QString kRestoredNotice =
    QStringLiteral("Restauramos alterações não salvas desta tela — confira antes de salvar.");
const QString kRestoredNoticeId = QStringLiteral("rascunho-restaurado");

}  // namespace

// The schedule's callback routes every promotion result through applyPromotionResult and so
// through commit; the midnight timer is made by the clock service rather than by Qt directly.
SaleScreen::SaleScreen(Services services, QObject *parent)
    : QObject(parent),
      services_(services),
      autosave_(services.sessionStorage, services.clock),
      promotions_(services.clock, services.promotions,
                  [this](std::optional<PromotionResult> result) {
                    applyPromotionResult(std::move(result));
                  }),
      midnight_(services.clock.makeTimer()) {
  // Starting as loading keeps commit from lowering a manual discount before the real limits are
  // known.
  permissions_.loading = true;
  // Filled here so snapshot() has JSON for the default data even before the first commit.
  dataJson_ = toJson(data_);
}

SaleScreen::~SaleScreen() = default;

// ---- context

void SaleScreen::setIdentity(const QString &tenantId, const QString &userId) {
  // The same pair again changes nothing, so repeated session updates neither re-run the restore
  // nor commit.
  if (tenantId == tenantId_ && userId == userId_) return;
  // Read before the new key is set, to tell a real switch from the first identity.
  const QString previousKey = autosave_.key();
  tenantId_ = tenantId;
  userId_ = userId;
  const QString key = DraftAutosave::storageKey(tenantId_, userId_);
  autosave_.setKey(key);
  // An empty previous key means no identity was set before, so nothing is dropped; only a switch
  // between two keys clears the draft, the day and the post-sale flag and reopens the autosave,
  // mirroring open().
  if (!previousKey.isEmpty() && key != previousKey) {
    data_ = initialData({});
    selectedDay_.clear();
    postSaleShown_ = false;
    autosave_.reopen();
  }
  // Runs after the key is set so a restore, if allowed, reads the copy stored under the new
  // identity.
  tryRestore();
  commit();
}

void SaleScreen::setPermissions(const session::PermissionState &permissions) {
  // Always commits: the first loaded set ends `loading`, so this commit may be the one that brings
  // a restored discount within bounds.
  permissions_ = permissions;
  commit();
}

void SaleScreen::setSoldKinds(SoldKinds kinds) {
  // Same kinds again: no commit.
  if (kinds == soldKinds_) return;
  soldKinds_ = kinds;
  commit();
}

// ---- lifecycle

SaleScreenData SaleScreen::initialData(const ScreenOpening &opening) const {
  SaleScreenData data;
  // A lodging opening starts the draft on that kind with the requested period; other openings keep
  // the default draft.
  if (opening.lodging) {
    data.rascunho.tipoProduto = ProductKind::Hospedagem;
    data.rascunho.hospedagem.checkin = opening.checkin;
    data.rascunho.hospedagem.checkout = opening.checkout;
  }
  // Derived as every change derives it, so an untouched opening is not a change.
  data.rascunho.resultadoPromocoesHospedagem = lodgingPromotionSummary(data.rascunho);
  return data;
}

// Order matters: the draft is reset and `opened_` set before tryRestore (which refuses an unopened
// screen), the restore runs before commit so the commit derives and tracks the restored data, and
// opened() is emitted after changed().
void SaleScreen::open(const ScreenOpening &opening) {
  data_ = initialData(opening);
  selectedDay_.clear();
  postSaleShown_ = false;
  opened_ = true;
  autosave_.reopen();
  tryRestore();
  commit();
  emit opened();
}

// Finalizing is one of tryRestore's gates, so ending a finalization may let a pending restore
// happen now.
void SaleScreen::setFinalizing(bool finalizing) {
  finalizing_ = finalizing;
  tryRestore();
  commit();
}

// Hiding the post-sale view re-enables saving, which can likewise unblock tryRestore.
void SaleScreen::setPostSaleShown(bool shown) {
  postSaleShown_ = shown;
  tryRestore();
  commit();
}

// No commit: the data is unchanged and only the autosave's saved state moves, so changed() is
// emitted directly; `concluded_` then lets newSale start over while payments are still listed.
void SaleScreen::markCurrentAsSaved() {
  concluded_ = true;
  autosave_.markSaved(data_);
  emit changed();
  emit concluded();
}

// Clearing `concluded_` makes newSale refuse again while the restored payments remain.
void SaleScreen::restoreData(const SaleScreenData &data) {
  concluded_ = false;
  postSaleShown_ = false;
  data_ = data;
  commit();
}

// Example: two payments and not concluded gives PaymentsNotConcluded; after markCurrentAsSaved the
// same payments pass. An empty payment list always passes.
EditResult SaleScreen::newSale() {
  if (!concluded_ && !data_.pagamentos.isEmpty())
    return std::unexpected(EditError::PaymentsNotConcluded);
  concluded_ = false;
  data_ = initialData({});
  postSaleShown_ = false;
  // The fresh data is recorded as saved before commit tracks it.
  autosave_.markSaved(data_);
  commit();
  return {};
}

// Needs a storage key (set by setIdentity) and no post-sale view, so the finished sale's view is
// not mirrored.
bool SaleScreen::savingEnabled() const {
  return !autosave_.key().isEmpty() && !postSaleShown_;
}

void SaleScreen::tryRestore() {
  // Needs a known tenant and no finalization in progress, in addition to the gates below.
  const bool ready = !tenantId_.isEmpty() && !finalizing_;
  // Returns early once the autosave reports its restore done, so later calls from the other
  // setters do not restore again.
  if (!opened_ || autosave_.restoreDone() || !savingEnabled() || !ready) return;
  // The current data is handed to the autosave; an empty result means there is no copy to use.
  const auto stored = autosave_.restore(data_);
  if (!stored) return;
  auto restored = saleScreenDataFromJson(*stored);
  // An unreadable copy is ignored as if there were none.
  if (!restored) return;
  data_ = std::move(*restored);
  services_.notifier.toast(ToastKind::Info, kRestoredNotice, kRestoredNoticeId);
  emit this->restored();
}

// The selected day lives outside the draft, but commit uses it to drop stand-alone add-ons of
// other days.
void SaleScreen::selectDay(const QString &day) {
  selectedDay_ = day;
  commit();
}

// ---- the change pipeline

void SaleScreen::commit() {
  // Pruning steps run in this order each time, before anything is derived from the draft.
  auto &draft = data_.rascunho;
  // The notice appears only when at least one add-on was dropped.
  if (dropStandaloneAddonsOfOtherDays(draft, selectedDay_) > 0) {
    services_.notifier.toast(ToastKind::Info, kStandaloneAddonsDropped);
  }
  dropRecordsWithoutLines(draft);
  dropAddonsOfGroupsThatLeft(draft);
  // A restored discount must not be lost to a permission set that is still loading.
  if (!permissions_.loading) keepManualDiscountWithinBounds(draft, permissions_);
  // Recomputed on every commit, the same way initialData derives it.
  draft.resultadoPromocoesHospedagem = lodgingPromotionSummary(draft);
  // A true answer means the old promotion result no longer fits the inputs; it is emptied now and
  // the new one arrives later through applyPromotionResult.
  if (schedulePromotions()) draft.resultadoPromocoes.reset();

  // Serialised after all derivations so the JSON, the autosave and the snapshot see the same data;
  // the memo is swept after each pass.
  dataJson_ = toJson(data_, &jsonMemo_);
  jsonMemo_.sweep();
  // The autosave gets the data, its JSON and whether saving is currently enabled.
  autosave_.track(data_, dataJson_, savingEnabled());
  emit changed();
}

void SaleScreen::applyPromotionResult(std::optional<PromotionResult> result) {
  // Goes through commit so the result is serialised, tracked and announced like any edit.
  data_.rascunho.resultadoPromocoes = std::move(result);
  commit();
}

bool SaleScreen::schedulePromotions() {
  // The local day in ISO form is part of the inputs, so the same cart gets new inputs on a new
  // day.
  const QString day = services_.clock.today().toString(Qt::ISODate);
  const bool clear = promotions_.update(promotionInputs(data_.rascunho, tenantId_, day));
  // Rechecked on every scheduling so the timer always targets the midnight after the current day.
  watchMidnight();
  return clear;
}

// At the next local midnight the inputs change (their day), so the lines are priced again; the
// draft itself is untouched until the new result arrives.
void SaleScreen::watchMidnight() {
  const QDateTime now = services_.clock.nowLocal();
  // Already armed for today: the running timer is kept.
  if (midnight_->isActive() && midnightOf_ == now.date()) return;
  midnightOf_ = now.date();
  const QDateTime next(now.date().addDays(1), QTime(0, 0));
  // Example: at 23:59:59.500 the wait is 500 ms; a zero or negative difference is raised to 1 ms
  // so the timer still fires.
  const qint64 wait = std::max<qint64>(1, now.msecsTo(next));
  midnight_->start(std::chrono::milliseconds(wait), [this] {
    // Commits only when there was a result to clear; the new day's inputs were already handed over
    // by schedulePromotions.
    if (schedulePromotions() && data_.rascunho.resultadoPromocoes) {
      data_.rascunho.resultadoPromocoes.reset();
      commit();
    }
  });
}

QCoro::Task<bool> SaleScreen::repricePromotions() {
  // Guards against the screen being destroyed while the run is awaited.
  const QPointer<SaleScreen> alive(this);
  // Commits first so the schedule holds the current inputs before the immediate run.
  commit();
  auto run = promotions_.runNow();
  const bool current = co_await std::move(run);
  co_return !alive.isNull() && current;
}

// ---- products

TicketAdditionResult SaleScreen::addTicket(const TicketAddition &addition) {
  // The current time in milliseconds is passed to sales::addTicket along with the permissions.
  auto result = sales::addTicket(data_.rascunho, addition, permissions_, services_.clock.nowMs());
  // Only Added commits; NeedsForcedSale and Ignored leave the data alone and the caller reads the
  // returned kind.
  switch (result.kind) {
    case TicketAdditionResult::Kind::Added:
      for (const auto &message : result.messages) {
        services_.notifier.toast(ToastKind::Success, message);
      }
      commit();
      break;
    case TicketAdditionResult::Kind::Refused:
      services_.notifier.toast(ToastKind::Error, result.refusal);
      break;
    case TicketAdditionResult::Kind::NeedsForcedSale:
    case TicketAdditionResult::Kind::Ignored:
      break;
  }
  return result;
}

ComboAdditionResult SaleScreen::addCombo(const ComboOffer &offer, int quantity) {
  // The selected day is passed so the combo is added against the catalogue's day.
  auto result = sales::addCombo(data_.rascunho, offer, quantity, selectedDay_);
  if (result.kind == ComboAdditionResult::Kind::Added) {
    services_.notifier.toast(ToastKind::Success, result.message);
    commit();
  } else if (result.kind == ComboAdditionResult::Kind::Refused) {
    services_.notifier.toast(ToastKind::Error, result.message);
  }
  return result;
}

EditResult SaleScreen::adjustQuantity(const QString &itemId, int step) {
  // Only single steps of +1 or −1 are accepted.
  if (step != 1 && step != -1) return std::unexpected(EditError::Invalid);
  const auto line = std::find_if(data_.rascunho.itens.cbegin(), data_.rascunho.itens.cend(),
                                 [&](const TicketLine &l) { return l.itemId == itemId; });
  if (line == data_.rascunho.itens.cend()) return std::unexpected(EditError::NotFound);
  // Combo lines are refused here; they are removed with their whole group through removeCombo.
  if (line->combo) return std::unexpected(EditError::NotAllowed);
  // Commits only when the quantity actually changed; a no-op still reports success.
  if (sales::adjustQuantity(data_.rascunho, itemId, step)) commit();
  return {};
}

EditResult SaleScreen::overrideUnitPrice(const QString &itemId, double price) {
  if (!permissions_.hasPermission(keys::kOverridePrice)) {
    return std::unexpected(EditError::NotAllowed);
  }
  // NaN and negatives fail `price >= 0`, infinity fails isfinite; each of them becomes 0.
  if (!(price >= 0) || !std::isfinite(price)) price = 0;
  if (!sales::overrideUnitPrice(data_.rascunho, itemId, price)) {
    return std::unexpected(EditError::NotFound);
  }
  commit();
  return {};
}

EditResult SaleScreen::removeLine(const QString &itemId) {
  // Removal is refused while finalizing, and so are removeCombo and removeLodgingItem below.
  if (finalizing_) return std::unexpected(EditError::Busy);
  if (!hasLine(data_.rascunho, itemId)) return std::unexpected(EditError::NotFound);
  if (!sales::removeLine(data_.rascunho, itemId)) return std::unexpected(EditError::NotAllowed);
  commit();
  return {};
}

EditResult SaleScreen::removeCombo(const QString &grupoId) {
  if (finalizing_) return std::unexpected(EditError::Busy);
  if (!sales::removeCombo(data_.rascunho, grupoId)) return std::unexpected(EditError::NotFound);
  commit();
  return {};
}

EditResult SaleScreen::removeLodgingItem(const QString &itemId) {
  if (finalizing_) return std::unexpected(EditError::Busy);
  if (!sales::removeLodgingItem(data_.rascunho, itemId)) {
    return std::unexpected(EditError::NotFound);
  }
  commit();
  return {};
}

QCoro::Task<bool> SaleScreen::clearCart() {
  if (finalizing_ || !canClearCart(data_.rascunho)) co_return false;
  const QPointer<SaleScreen> alive(this);
  // Waits for the operator's answer; the screen may be destroyed or start finalizing in the
  // meantime.
  const bool confirmed = co_await services_.notifier.confirm(clearCartConfirmation());
  // The checks are repeated after the wait because the state may have changed while the dialog was
  // open.
  if (alive.isNull() || !confirmed || finalizing_) co_return false;
  sales::clearCart(data_.rascunho);
  commit();
  co_return true;
}

EditResult SaleScreen::updateParticipant(const QString &itemId, int index,
                                         const ParticipantChanges &changes) {
  if (!sales::updateParticipant(data_.rascunho, itemId, index, changes)) {
    return std::unexpected(EditError::NotFound);
  }
  commit();
  return {};
}

void SaleScreen::setTicketAddons(const QString &groupKey, const QList<AddonSelection> &addons) {
  // An empty selection removes the group's key instead of storing an empty list.
  if (addons.isEmpty()) {
    data_.rascunho.adicionaisPorIngresso.remove(groupKey);
  } else {
    data_.rascunho.adicionaisPorIngresso.insert(groupKey, addons);
  }
  commit();
}

void SaleScreen::setStandaloneAddons(const QList<AddonSelection> &addons) {
  data_.rascunho.adicionaisAvulsos = addons;
  commit();
}

void SaleScreen::setLodgingPeriod(const std::optional<QString> &checkin,
                                  const std::optional<QString> &checkout) {
  data_.rascunho.hospedagem.checkin = checkin;
  data_.rascunho.hospedagem.checkout = checkout;
  commit();
}

void SaleScreen::forceClosing(const QStringList &groupKeys, const QString &reason) {
  sales::forceClosing(data_.rascunho, groupKeys, reason);
  commit();
}

EditResult SaleScreen::addLodgingItem(const LodgingItem &item) {
  // Lodging items are accepted only on a lodging draft.
  if (!data_.rascunho.isLodging()) return std::unexpected(EditError::NotAllowed);
  data_.rascunho.hospedagem.itens.append(item);
  commit();
  return {};
}

QCoro::Task<bool> SaleScreen::chooseKind(KindChoice choice) {
  // A confirmation is asked only when kindSwitchConfirmation returns a question; otherwise the
  // switch happens at once.
  if (const auto question = kindSwitchConfirmation(data_.rascunho, choice)) {
    const QPointer<SaleScreen> alive(this);
    const bool confirmed = co_await services_.notifier.confirm(*question);
    if (alive.isNull() || !confirmed) co_return false;
  }
  switchKind(data_.rascunho, choice);
  commit();
  co_return true;
}

// ---- customer

void SaleScreen::selectCustomer(const QJsonObject &customer, bool announce) {
  data_.rascunho.cliente = customer;
  // Announcing also clears the customer search text.
  if (announce) {
    data_.buscaCliente.clear();
    services_.notifier.toast(ToastKind::Success,
                             QStringLiteral("Cliente: ") + customerDisplayName(customer));
  }
  commit();
}

void SaleScreen::clearCustomer() {
  data_.rascunho.cliente.reset();
  commit();
}

void SaleScreen::setCustomerSearch(const QString &text) {
  data_.buscaCliente = text;
  commit();
}

// ---- discounts

ManualDiscountOutcome SaleScreen::enterManualDiscount(const QString &typed) {
  auto outcome = sales::enterManualDiscount(data_.rascunho, permissions_, typed);
  // An error and a warning can both be shown for one entry.
  if (outcome.error) services_.notifier.toast(ToastKind::Error, *outcome.error);
  if (outcome.warning) services_.notifier.toast(ToastKind::Warning, *outcome.warning);
  // Commits unless the entry was refused, so a warned entry is still kept.
  if (!outcome.refused) commit();
  return outcome;
}

void SaleScreen::setDiscountMode(DiscountMode mode) {
  data_.rascunho.desconto.modo = mode;
  commit();
}

void SaleScreen::setAutomaticDiscountRemoved(bool removed) {
  data_.rascunho.descontoAutoRemovido = removed;
  commit();
}

void SaleScreen::applyCoupon(const AppliedCoupon &coupon) {
  data_.rascunho.cupomAplicado = coupon;
  commit();
}

void SaleScreen::removeCoupon() {
  data_.rascunho.cupomAplicado.reset();
  commit();
}

// ---- charging

EditResult SaleScreen::setChargingMode(std::optional<ChargingMode> mode) {
  // No mode (nullopt) is always accepted; a mode needs kCreate plus kChargeNow for Imediato,
  // otherwise kPaymentLink.
  if (mode) {
    const bool allowed =
        permissions_.hasPermission(keys::kCreate) &&
        permissions_.hasPermission(*mode == ChargingMode::Imediato ? keys::kChargeNow
                                                                   : keys::kPaymentLink);
    if (!allowed) return std::unexpected(EditError::NotAllowed);
  }
  data_.rascunho.modo = mode;
  commit();
  return {};
}

EditResult SaleScreen::setLinkValidity(int hours) {
  // Example: 36 hours is not among the choices and gives Invalid.
  static constexpr int kChoices[] = {1, 6, 12, 24, 48, 72};
  if (std::find(std::begin(kChoices), std::end(kChoices), hours) == std::end(kChoices)) {
    return std::unexpected(EditError::Invalid);
  }
  data_.rascunho.validadeLinkHoras = hours;
  commit();
  return {};
}

EditResult SaleScreen::setQuoteValidity(int hours) {
  static constexpr int kChoices[] = {24, 48, 72, 168};
  if (std::find(std::begin(kChoices), std::end(kChoices), hours) == std::end(kChoices)) {
    return std::unexpected(EditError::Invalid);
  }
  data_.rascunho.validadeCotacaoHoras = hours;
  commit();
  return {};
}

EditResult SaleScreen::setPaymentMethod(const QString &method) {
  static const QStringList kMethods = {QStringLiteral("dinheiro"), QStringLiteral("cartao_debito"),
                                       QStringLiteral("cartao_credito"), QStringLiteral("pix"),
                                       QStringLiteral("cortesia")};
  if (!kMethods.contains(method)) return std::unexpected(EditError::Invalid);
  // Only the courtesy method needs an extra permission.
  const bool courtesy = method == u"cortesia";
  if (courtesy && !permissions_.hasPermission(keys::kCourtesy)) {
    return std::unexpected(EditError::NotAllowed);
  }
  // A courtesy is paid by nobody. Money already taken is never dropped by choosing it: the
  // payments have to be removed (terminal charges cancelled) first.
  if (courtesy && !data_.pagamentos.isEmpty()) return std::unexpected(EditError::HasPayments);
  data_.formaBalcao = method;
  commit();
  return {};
}

void SaleScreen::setCourtesyReason(const QString &reason) {
  data_.motivoCortesia = reason;
  commit();
}

void SaleScreen::setPayments(const QList<RegisteredPayment> &payments) {
  data_.pagamentos = payments;
  commit();
}

void SaleScreen::addPayment(const RegisteredPayment &payment) {
  // A new payment belongs to no written order yet, so newSale refuses again.
  concluded_ = false;
  data_.pagamentos.append(payment);
  commit();
}

EditResult SaleScreen::updatePayment(const RegisteredPayment &payment) {
  // Only the first payment with a matching id is replaced.
  for (auto &existing : data_.pagamentos) {
    if (existing.id == payment.id) {
      existing = payment;
      commit();
      return {};
    }
  }
  return std::unexpected(EditError::NotFound);
}

EditResult SaleScreen::removePayment(const QString &paymentId) {
  const auto before = data_.pagamentos.size();
  // Removes every payment with this id; an unchanged size means none matched.
  data_.pagamentos.removeIf([&](const RegisteredPayment &p) { return p.id == paymentId; });
  if (data_.pagamentos.size() == before) return std::unexpected(EditError::NotFound);
  commit();
  return {};
}

// ---- reading

SaleTotals SaleScreen::totals() const {
  // Computed on every call from the draft, permissions and payments; nothing is cached.
  return computeTotals(data_.rascunho, permissions_, data_.pagamentos);
}

bool SaleScreen::leaveGuardActive() const {
  // Combines the autosave's dirty flag with the finalizing and post-sale flags.
  return leave_guard::isActive(autosave_.isDirty(), finalizing_, postSaleShown_);
}

QJsonObject SaleScreen::snapshot() const {
  // Reads the JSON stored at the last commit rather than serialising again; the memo is mutable so
  // this const method can fill it.
  auto snapshot = saleSnapshot(
      SnapshotInput{data_, dataJson_, permissions_, services_.clock.today(), soldKinds_,
                    selectedDay_, finalizing_, postSaleShown_, autosave_.isDirty(),
                    leaveGuardActive(), promotions_.pending(), &snapshotMemo_});
  snapshotMemo_.sweep();
  return snapshot;
}

}  // namespace velatto::sales
