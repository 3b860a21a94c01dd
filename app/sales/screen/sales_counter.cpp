#include "app/sales/screen/sales_counter.h"

#include "app/sales/checkout/closing_recheck.h"
#include "app/sales/common/permission_keys.h"

#include <QPointer>

namespace velatto::sales {

SalesCounter::SalesCounter(Services services, QObject *parent)
    : QObject(parent),
      services_(services),
      screen_(new SaleScreen(
          {services.clock, services.notifier, services.sessionStorage, services.promotions}, this)),
      customers_(new CustomerCapture(
          {services.backend, services.clock, services.notifier, services.clipboard, *screen_},
          this)),
      catalogue_(new TicketCatalogue({services.backend, services.clock, services.notifier}, this)),
      reasons_(new ReasonLists(services.backend, this)),
      dialog_(new ForcedSaleDialog(*reasons_, this)) {
  permissions_.loading = true;
  connect(catalogue_, &TicketCatalogue::daySelected, screen_,
          [this](const QString &day) { screen_->selectDay(day); });
}

SalesCounter::~SalesCounter() {
  dialog_->close();
}

void SalesCounter::setIdentity(const QString &tenantId, const QString &userId) {
  if (tenantId != tenantId_ || userId != userId_) dialog_->close();
  tenantId_ = tenantId;
  userId_ = userId;
  screen_->setIdentity(tenantId, userId);
  customers_->setIdentity(tenantId, userId);
  updateCatalogueContext();
}

void SalesCounter::setPermissions(const session::PermissionState &permissions) {
  permissions_ = permissions;
  screen_->setPermissions(permissions);
  updateCatalogueContext();
}

void SalesCounter::setSoldKinds(SoldKinds kinds) {
  screen_->setSoldKinds(kinds);
}

void SalesCounter::updateCatalogueContext() {
  std::optional<bool> stockOverride;
  if (!permissions_.loading) stockOverride = permissions_.hasPermission(keys::kForceStock);
  catalogue_->setContext(tenantId_, stockOverride);
}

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

QCoro::Task<> SalesCounter::forceAddition(TicketAddition addition, SaleBlocks blocks) {
  QPointer<SalesCounter> self(this);
  const auto reason = co_await dialog_->ask(tenantId_, addition.ingresso.nome, blocks);
  if (!self || !reason) co_return;
  // The permissions are checked again with the reason (they may have changed meanwhile).
  addition.motivoOverride = *reason;
  screen_->addTicket(addition);
}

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

}  // namespace velatto::sales
