/*
 * Keeps the sales screen's charge panel state for the current tenant and turns it into the panel's
 * inputs. Per tenant it loads fee settings, the courtesy reasons and each active rate plan's
 * payment form; per cart it reruns the PIX and card promotion simulations whenever the ticket
 * types or the amount due change. `inputs()` combines that state with the screen, desk and clock,
 * and feeds both `finalize()` and `snapshot()`. The counters `tenantLoad_` and `simulation_` let a
 * coroutine that finishes late see that newer work has started and drop its results.
 */
#include "app/sales/payments/charge_summary.h"

#include "app/sales/draft/participants.h"

#include <QPointer>

namespace velatto::sales {

ChargeSummary::ChargeSummary(Services services, QObject *parent)
    : QObject(parent), services_(services) {
  // The simulation key is checked before `changed` goes out, so listeners that rebuild the panel
  // never see discounts for a cart that has since changed.
  connect(&services_.screen, &SaleScreen::changed, this, [this] {
    followCart();
    emit changed();
  });
  connect(&services_.desk, &PaymentDesk::changed, this, &ChargeSummary::changed);
}

// All tenant-derived state is reset before the reload so the panel never mixes two tenants' fees,
// plans or discounts.
void ChargeSummary::setTenant(const QString &tenantId) {
  if (tenantId == tenantId_) return;
  tenantId_ = tenantId;
  fees_.reset();
  planForms_.clear();
  pix_.reset();
  card_.reset();
  simulatedFor_.clear();
  courtesyReason_ = ReasonField(true);
  // `loadTenant` is started here and not awaited; its results arrive later through `changed`.
  if (!tenantId_.isEmpty()) loadTenant(tenantId_);
  followCart();
  emit changed();
}

void ChargeSummary::setSoldKinds(SoldKinds kinds) {
  soldKinds_ = kinds;
  emit changed();
}

// The three requests are all issued before the first await, so they run together. A later
// `setTenant` bumps `tenantLoad_`, and a destroyed object clears `self`; in either case the
// answers are dropped.
QCoro::Task<> ChargeSummary::loadTenant(QString tenantId) {
  QPointer<ChargeSummary> self(this);
  const quint64 load = ++tenantLoad_;
  auto feesCall = loadFeeSettings(services_.backend, tenantId);
  auto reasonsCall = services_.reasons.load(tenantId, kCourtesyModule);
  auto plans = backend::TableQuery::from(QStringLiteral("planos_tarifarios"));
  plans.select(QStringLiteral("id,forma_pagamento"))
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("ativo"), true);
  auto plansCall = services_.backend.client.rows(plans);
  const auto fees = co_await std::move(feesCall);
  const auto reasons = co_await std::move(reasonsCall);
  const auto planRows = co_await std::move(plansCall);
  if (!self || load != tenantLoad_) co_return;
  fees_ = fees;
  courtesyReason_.setList(reasons, services_.screen.data().motivoCortesia);
  // If the plans read fails, `planForms_` stays empty. A blank `forma_pagamento` is stored as
  // "ambos".
  if (planRows) {
    for (const auto &value : *planRows) {
      const auto row = value.toObject();
      const QString form = row.value("forma_pagamento").toString();
      planForms_.insert(row.value("id").toString(),
                        form.isEmpty() ? QStringLiteral("ambos") : form);
    }
  }
  emit changed();
}

// A simulation runs only for a non-lodging cart with a tenant, a positive amount due, at least one
// ticket type and a promotions service. Example: tenant "t1", types a and b, due 120.5 gives the
// key "t1|a,b|120.50". An unchanged key returns early, so unrelated screen changes cost nothing.
// Any other key bumps `simulation_` and clears the old discounts, even when no new run starts.
void ChargeSummary::followCart() {
  const auto &draft = services_.screen.draft();
  const double due = services_.screen.totals().totalDue;
  QStringList types;
  for (const auto &line : draft.itens) {
    if (!types.contains(line.tipoIngressoId)) types << line.tipoIngressoId;
  }
  const bool runs = !draft.isLodging() && !tenantId_.isEmpty() && due > 0 && !types.isEmpty() &&
                    services_.promotions;
  const QString key =
      runs ? tenantId_ + u'|' + types.join(u',') + u'|' + QString::number(due, 'f', 2) : QString();
  if (key == simulatedFor_) return;
  simulatedFor_ = key;
  ++simulation_;
  pix_.reset();
  card_.reset();
  if (runs) simulate();
}

QCoro::Task<> ChargeSummary::simulate() {
  QPointer<ChargeSummary> self(this);
  const quint64 run = simulation_;
  QStringList types;
  for (const auto &line : services_.screen.draft().itens) {
    if (!types.contains(line.tipoIngressoId)) types << line.tipoIngressoId;
  }
  const double due = services_.screen.totals().totalDue;
  const QString tenant = tenantId_;
  const QString pixMethod = QStringLiteral("pix");
  const QString cardMethod = QStringLiteral("credit_card");
  // Both at once.
  auto pixCall = services_.promotions->simulate(tenant, pixMethod, types, due);
  auto cardCall = services_.promotions->simulate(tenant, cardMethod, types, due);
  const auto pix = co_await std::move(pixCall);
  const auto card = co_await std::move(cardCall);
  if (!self || run != simulation_) co_return;
  // An answer with no discount counts as no promotion, so the panel shows nothing for that method.
  pix_ = pix && pix->descontoTotal > 0 ? pix : std::nullopt;
  card_ = card && card->descontoTotal > 0 ? card : std::nullopt;
  emit changed();
}

bool ChargeSummary::chooseCourtesyReason(const QString &reasonId) {
  if (!courtesyReason_.choose(reasonId)) return false;
  services_.screen.setCourtesyReason(courtesyReason_.value());
  return true;
}

void ChargeSummary::typeCourtesyReason(const QString &text) {
  courtesyReason_.type(text);
  services_.screen.setCourtesyReason(courtesyReason_.value());
}

ChargeInputs ChargeSummary::inputs() const {
  const auto &screen = services_.screen;
  // Participant completeness is judged as of the clock's current day.
  const participants::Roster roster(screen.draft(), services_.clock.today());
  return ChargeInputs{screen.data(),
                      screen.totals(),
                      screen.permissions(),
                      soldKinds_,
                      roster.complete(),
                      roster.total(),
                      fees_,
                      pix_,
                      card_,
                      planForms_,
                      courtesyReason_,
                      services_.desk.tef().configured(),
                      services_.desk.charging(),
                      services_.desk.hasUnsettledCharge(),
                      screen.finalizing(),
                      screen.promotionsPending()};
}

FinalizeState ChargeSummary::finalize() const {
  return finalizeState(inputs());
}

QJsonObject ChargeSummary::snapshot() const {
  return chargePanel(inputs());
}

}  // namespace velatto::sales
