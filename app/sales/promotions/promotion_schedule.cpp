/*
 * Debounces promotion pricing. update() compares the new inputs with the last ones, bumps a
 * generation counter on any change and restarts a single timer; the timer or runNow() then sends
 * the latest inputs to the pricer. Each run carries the generation it started with, and runOnce()
 * hands a result to the handler only when no newer change arrived meanwhile, so stale answers are
 * dropped.
 */
#include "app/sales/promotions/promotion_schedule.h"

#include "app/sales/draft/ticket_groups.h"

#include <QPointer>

#include <exception>

namespace velatto::sales {

PromotionInputs promotionInputs(const SaleDraft &draft, const QString &tenantId,
                                const QString &day) {
  PromotionInputs inputs;
  inputs.tenantId = tenantId;
  inputs.day = day;
  inputs.lodging = draft.isLodging();
  for (const auto &line : draft.itens) {
    // Combo lines never receive promotions.
    if (line.combo) continue;
    inputs.linhas.append(PromotionInputLine{line.tipoIngressoId,
                                            line.tipoIngressoNome,
                                            line.loteId,
                                            line.loteNome,
                                            line.data,
                                            line.quantidade,
                                            line.precoUnitario,
                                            {},
                                            {}});
  }
  // Add-ons come from countedAddons() with their subtotals; that function decides which add-ons
  // count.
  for (const auto &addon : countedAddons(draft)) {
    inputs.adicionais.append(PromotionAddonInput{addon.id, addon.subtotal});
  }
  return inputs;
}

PromotionSchedule::PromotionSchedule(platform::Clock &clock, PromotionPricer *pricer,
                                     ResultHandler onResult, QObject *parent)
    : QObject(parent),
      clock_(clock),
      pricer_(pricer),
      onResult_(std::move(onResult)),
      timer_(clock.makeTimer()) {}

PromotionSchedule::~PromotionSchedule() = default;

bool PromotionSchedule::pending() const {
  // A run for an older generation does not count, since a newer change has already superseded it.
  return timer_->isActive() || inFlightGeneration_ == generation_;
}

bool PromotionSchedule::needsNoRun(const PromotionInputs &inputs) const {
  return inputs.lodging || inputs.tenantId.isEmpty() || inputs.linhas.isEmpty() || !pricer_;
}

bool PromotionSchedule::update(const PromotionInputs &inputs) {
  // Equal inputs change nothing, so a run already pending or in flight for them keeps going.
  if (last_ && *last_ == inputs) return false;
  last_ = inputs;
  ++generation_;  // whatever is in flight now answers an older question
  timer_->stop();
  // Returns false when a run is scheduled: the current result stays until the new one arrives.
  if (needsNoRun(inputs)) return true;
  timer_->start(kDelay, [this] { run(); });
  return false;
}

PromotionRequest PromotionSchedule::request() const {
  PromotionRequest request;
  request.tenantId = last_->tenantId;
  request.nowMs = clock_.nowMs();
  request.linhas = last_->linhas;
  request.adicionais = last_->adicionais;
  return request;
}

void PromotionSchedule::run() {
  inFlightGeneration_ = generation_;
  // Started and left to finish on its own; the generation check drops what arrives too late.
  [[maybe_unused]] auto task = runOnce(request(), generation_);
}

QCoro::Task<bool> PromotionSchedule::runNow() {
  // request() reads last_, so this guard also keeps it from running before any update().
  if (!last_ || needsNoRun(*last_)) co_return true;
  timer_->stop();
  const quint64 generation = ++generation_;
  inFlightGeneration_ = generation;
  auto task = runOnce(request(), generation);
  const bool applied = co_await std::move(task);
  co_return applied;
}

QCoro::Task<bool> PromotionSchedule::runOnce(PromotionRequest request, quint64 generation) {
  const QPointer<PromotionSchedule> alive(this);
  std::optional<PromotionResult> result;
  try {
    result = co_await pricer_->price(std::move(request));
  } catch (const std::exception &) {
    result.reset();
  }
  // The object may have been destroyed during the await, so QPointer is checked before any member
  // is touched; a stale run leaves inFlightGeneration_ to the run that replaced it.
  if (alive.isNull() || generation != generation_) co_return false;
  inFlightGeneration_.reset();
  // A thrown or empty pricing leaves the previous result in place, because the handler is not
  // called.
  if (!result) co_return false;
  onResult_(std::move(result));
  co_return true;
}

}  // namespace velatto::sales
