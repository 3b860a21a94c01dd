/*
 * Builds the counter's parts, keeps them in step and runs the checks that cross them. The
 * constructor creates each part in member order and hands later parts references to earlier ones:
 * the screen to the coupon desk, customer capture, payment desk and summary, and the payment
 * journal to the desk. It also gives the finalization callbacks back into this object for the
 * closing, discount, price and lodging-price checks, link data, fees and the public address. The
 * identity and permission setters pass their values on to the parts and refresh the catalogue's
 * context. Recovery of an unfinished sale waits until the screen has opened and both tenant and
 * user are known. forceAddition, recheckClosing and recheckDiscounts guard `this` with a QPointer
 * across each await.
 */
#include "app/sales/screen/sales_counter.h"

#include "app/sales/checkout/closing_recheck.h"
#include "app/sales/checkout/lodging_rows.h"
#include "app/sales/checkout/price_check.h"
#include "app/sales/common/permission_keys.h"
#include "app/sales/promotions/discount_snapshot.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrlQuery>

namespace velatto::sales {

namespace {

// An explicit path wins. With no payment-journal path either, the default path is used. Otherwise
// the file sits beside the payment journal, so a journal at dir/payments.json gives
// dir/finalization-journal.json.
QString finalizationJournalPath(const SalesCounter::Services &services) {
  if (!services.finalizationJournalPath.isEmpty()) return services.finalizationJournalPath;
  if (services.journalPath.isEmpty()) return FinalizationJournal::defaultPath();
  return QFileInfo(services.journalPath)
      .dir()
      .filePath(QStringLiteral("finalization-journal.json"));
}

// The injected pricer when there is one, else the engine this counter owns, which is null unless
// automatic promotions built it.
PromotionPricer *pricerOf(const SalesCounter::Services &services,
                          const std::unique_ptr<ActivePromotions> &own) {
  return services.promotions ? services.promotions : own.get();
}

}  // namespace

// Members are initialised in declaration order: engine_ comes before screen_ so that pricerOf can
// see it, and paymentPromotions_ comes before summary_, which falls back to it. The QObject parts
// are parented to this counter and are destroyed with it.
SalesCounter::SalesCounter(Services services, QObject *parent)
    : QObject(parent),
      services_(services),
      engine_(!services.promotions && services.automaticPromotions
                  ? std::make_unique<ActivePromotions>(services.backend, services.clock)
                  : nullptr),
      screen_(new SaleScreen(
          {services.clock, services.notifier, services.sessionStorage, pricerOf(services, engine_)},
          this)),
      coupons_(new CouponDesk({services.backend, services.notifier, *screen_}, this)),
      offers_(new DiscountOffers(services.backend, services.clock, this)),
      paymentPromotions_(services.backend),
      customers_(new CustomerCapture(
          {services.backend, services.clock, services.notifier, services.clipboard, *screen_},
          this)),
      catalogue_(new TicketCatalogue({services.backend, services.clock, services.notifier}, this)),
      reasons_(new ReasonLists(services.backend, this)),
      dialog_(new ForcedSaleDialog(*reasons_, this)),
      journal_(services.journalPath.isEmpty() ? PaymentJournal::defaultPath()
                                              : services.journalPath),
      desk_(new PaymentDesk(
          {services.backend, services.clock, services.notifier, *screen_, journal_}, this)),
      summary_(new ChargeSummary(
          {services.backend, services.clock, *screen_, *desk_, *reasons_,
           services.paymentPromotions ? services.paymentPromotions : &paymentPromotions_},
          this)),
      extras_(new ExtrasCounter(
          {services.backend, services.clock, services.notifier, catalogue_->prices()}, *screen_,
          this)),
      finalizationJournal_(finalizationJournalPath(services)),
      finalization_(new SaleFinalization(
          {services.backend, services.clock, services.notifier, *screen_, finalizationJournal_,
           [this] { return recheckClosing(); }, [this] { return recheckDiscounts(); },
           [this](SaleDraft draft) { return checkPrices(std::move(draft)); },
           [this] { return customers_->ensureLinkData(); }, [this] { return summary_->fees(); },
           [this] { return publicAddress(); },
           [this](SaleDraft draft) { return checkLodgingPrices(std::move(draft)); }},
          this)),
      postSale_(new PostSaleView({services.backend, services.clock, services.notifier,
                                  services.documentRenderer, services.downloads},
                                 this)) {
  // While permissions are marked loading, updateCatalogueContext gives the catalogue no stock
  // override, and setPermissions replaces this state later.
  permissions_.loading = true;
  // The day picked in the catalogue becomes the screen's day, and opening the screen clears the
  // catalogue's day.
  connect(catalogue_, &TicketCatalogue::daySelected, screen_,
          [this](const QString &day) { screen_->selectDay(day); });
  connect(screen_, &SaleScreen::opened, catalogue_, &TicketCatalogue::clearDay);
  // The flag is set before recovery is attempted. If the identity is already known, recovery runs
  // here; otherwise it runs from setIdentity.
  connect(screen_, &SaleScreen::opened, this, [this] {
    screenOpened_ = true;
    // A reload of the page finds the finished sale still on show.
    if (postSale_->visible()) screen_->setPostSaleShown(true);
    recoverUnfinishedSale();
  });
  // A concluded sale is shown in the post-sale view, and the screen is told the view is up.
  connect(finalization_, &SaleFinalization::concluded, this, [this](const PostSaleResult &result) {
    postSale_->show(result);
    screen_->setPostSaleShown(true);
  });
  connect(postSale_, &PostSaleView::newSaleRequested, this, [this] { screen_->newSale(); });
}

// The forced-sale dialog is closed before the parts are destroyed with this object.
SalesCounter::~SalesCounter() {
  dialog_->close();
}

// Only a change of tenant or user closes the dialog and clears the discount offers, so repeating
// the same identity keeps them. The parts are updated every time, and recovery is tried again,
// though it runs only once the screen has opened.
void SalesCounter::setIdentity(const QString &tenantId, const QString &userId) {
  if (tenantId != tenantId_ || userId != userId_) {
    dialog_->close();
    offers_->clear();
  }
  tenantId_ = tenantId;
  userId_ = userId;
  screen_->setIdentity(tenantId, userId);
  desk_->setIdentity(tenantId, userId);
  summary_->setTenant(tenantId);
  extras_->setTenant(tenantId);
  customers_->setIdentity(tenantId, userId);
  postSale_->setTenant(tenantId);
  updateCatalogueContext();
  recoverUnfinishedSale();
}

// A sale this operator left half-written when the program stopped is settled once the screen
// shows (what it brings back must not be replaced by the opening of the screen).
void SalesCounter::recoverUnfinishedSale() {
  // Any of the three conditions missing makes this a no-op. The call from setIdentity and the call
  // from the screen's opening cover either order of arrival.
  if (screenOpened_ && !tenantId_.isEmpty() && !userId_.isEmpty()) finalization_->recover();
}

void SalesCounter::setOperator(const QString &profileId, const QString &nome,
                               const QString &email) {
  finalization_->setOperator(profileId, nome, email);
}

// After this call the stored state usually stops being in loading, so the catalogue receives a
// real stock override.
void SalesCounter::setPermissions(const session::PermissionState &permissions) {
  permissions_ = permissions;
  screen_->setPermissions(permissions);
  postSale_->setPermissions(permissions);
  updateCatalogueContext();
}

void SalesCounter::setSoldKinds(SoldKinds kinds) {
  screen_->setSoldKinds(kinds);
  summary_->setSoldKinds(kinds);
}

void SalesCounter::updateCatalogueContext() {
  // This stays empty while permissions load; afterwards it says whether the operator may force
  // sold-out stock.
  std::optional<bool> stockOverride;
  if (!permissions_.loading) stockOverride = permissions_.hasPermission(keys::kForceStock);
  catalogue_->setContext(tenantId_, stockOverride);
}

// A catalogue error passes through unchanged. For NeedsForcedSale, forceAddition is started but
// not awaited, the forced-sale id is read from the dialog's snapshot right after, and the lines
// are added later only if a reason comes back.
std::expected<SalesCounter::Addition, CatalogueError> SalesCounter::addChosenTickets(
    const QString &day, const QString &ticketId) {
  auto addition = catalogue_->takeAddition(day, ticketId);
  if (!addition) return std::unexpected(addition.error());
  const auto result = screen_->addTicket(*addition);
  Addition outcome{result.kind, result.itemIds, result.refusal, {}};
  if (result.kind == TicketAdditionResult::Kind::NeedsForcedSale) {
    forceAddition(*addition, result.blocks);
    outcome.forcedSaleId = dialog_->snapshot().value("id").toString();
  }
  return outcome;
}

// The addition is taken by value so that it outlives the suspension. A cancelled dialog, or a
// counter destroyed while the dialog waits, adds nothing.
QCoro::Task<> SalesCounter::forceAddition(TicketAddition addition, SaleBlocks blocks) {
  QPointer<SalesCounter> self(this);
  const auto reason = co_await dialog_->ask(tenantId_, addition.ingresso.nome, blocks);
  if (!self || !reason) co_return;
  // The permissions are checked again with the reason (they may have changed meanwhile).
  addition.motivoOverride = *reason;
  screen_->addTicket(addition);
}

// The draft and the time are taken before the await. No closed lines lets the sale go on. Without
// the force-closing right, a toast lists the names and the sale stops. Otherwise the dialog is
// asked with the names joined by ", " (for example "A, B"), and a reason marks the closed groups
// as forced on the screen.
QCoro::Task<bool> SalesCounter::recheckClosing() {
  QPointer<SalesCounter> self(this);
  const SaleDraft draft = screen_->draft();
  const qint64 now = services_.clock.nowMs();
  const auto closed = co_await findClosedLines(services_.backend, draft, now);
  if (!self) co_return false;
  if (closed.isEmpty()) co_return true;
  if (!permissions_.hasPermission(keys::kForceClosing)) {
    services_.notifier.toast(platform::ToastKind::Error, closedSalesRefusal(closed.names));
    co_return false;
  }
  const SaleBlocks closing{false, true};
  const QString names = closed.names.join(QStringLiteral(", "));
  const auto reason = co_await dialog_->ask(tenantId_, names, closing);
  if (!self || !reason) co_return false;
  screen_->forceClosing(closed.groupKeys, *reason);
  co_return true;
}

// Promotions are repriced first, then the coupon is validated again. A destroyed counter yields an
// empty refusal text, and a failed repricing yields the fixed message. Otherwise the coupon's own
// result is returned unchanged.
QCoro::Task<std::expected<void, QString>> SalesCounter::recheckDiscounts() {
  QPointer<SalesCounter> self(this);
  auto pricing = screen_->repricePromotions();
  const bool priced = co_await std::move(pricing);
  if (!self) co_return std::unexpected(QString());
  if (!priced) {
    co_return std::unexpected(
        QStringLiteral("Não foi possível recalcular as promoções. Tente novamente."));
  }
  auto checking = coupons_->recheck();
  const auto coupon = co_await std::move(checking);
  if (!self) co_return std::unexpected(QString());
  co_return coupon;
}

// A valid backend answer yields no text; otherwise the backend's message is the blocking text.
QCoro::Task<std::optional<QString>> SalesCounter::checkPrices(SaleDraft draft) {
  auto checking = checkTicketPrices(services_.backend, ticketPriceItems(draft.itens),
                                    salesPriceCheckOptions(tenantId_));
  const auto result = co_await std::move(checking);
  if (result.valido) co_return std::nullopt;
  co_return result.mensagem;
}

QCoro::Task<std::optional<QString>> SalesCounter::checkLodgingPrices(SaleDraft draft) {
  // Any text returned by the injected repricing stops the check at once, before the backend is
  // asked.
  if (services_.repriceStay) {
    const auto changed = co_await services_.repriceStay(draft);
    if (changed) co_return changed;
  }
  // Rooms are checked and a difference stops the sale; camping differences are only recorded.
  QList<LodgingPriceItem> rooms;
  QList<LodgingPriceItem> camping;
  for (const auto &item : draft.hospedagem.itens) {
    LodgingPriceItem checked;
    checked.acomodacaoId = lodgingTypeId(item);
    checked.planoId = item.planoTarifarioId.value_or(QString());
    checked.checkin = draft.hospedagem.checkin.value_or(QString());
    checked.checkout = draft.hospedagem.checkout.value_or(QString());
    checked.adultos = item.numAdultos;
    checked.criancas = item.numCriancas;
    checked.idadesCriancas = childAges(item);
    checked.valorTotal = item.valorReservaComImposto;
    // The flag becomes true as soon as any night carries a promotion id.
    for (const auto &night : item.diarias)
      checked.temPromocaoDiaria = checked.temPromocaoDiaria || night.promocaoId.has_value();
    (isCampingLine(item) ? camping : rooms).append(checked);
  }
  PriceCheckOptions options;
  options.tenantId = tenantId_;
  options.modulo = QStringLiteral("hospedagem");
  // Camping lines are sent in observe-only mode and the result is ignored, so they never block the
  // sale.
  if (!camping.isEmpty()) {
    PriceCheckOptions observing = options;
    observing.soObservar = true;
    co_await sales::checkLodgingPrices(services_.backend, camping, observing);
  }
  // A stay with only camping lines, or no lines at all, passes.
  if (rooms.isEmpty()) co_return std::nullopt;
  const auto result = co_await sales::checkLodgingPrices(services_.backend, rooms, options);
  if (result.valido) co_return std::nullopt;
  co_return result.mensagem;
}

PublicAddress SalesCounter::publicAddress() const {
  PublicAddress where;
  const auto &config = services_.backend.config;
  where.pageOrigin =
      QUrl(services_.page ? services_.page->origin() : QStringLiteral("velatto://app"));
  if (services_.page)
    where.pageTenant = QUrlQuery(services_.page->query())
                           .queryItemValue(QStringLiteral("tenant"), QUrl::FullyDecoded);
  where.publicAppUrl = config.publicAppUrl;
  return where;
}

// Gathers the draft, totals, permissions, offer lists, their loading flags, today's date, the
// current time and the coupon-validating flag into one snapshot input.
QJsonObject SalesCounter::discountSnapshot() const {
  const auto totals = screen_->totals();
  return sales::discountSnapshot(DiscountSnapshotInput{
      screen_->draft(), totals, screen_->permissions(), offers_->promotions(), offers_->coupons(),
      offers_->loadingPromotions(), offers_->loadingCoupons(), services_.clock.today(),
      services_.clock.nowMs(), coupons_->validating()});
}

}  // namespace velatto::sales
