#include "app/sales/promotions/promotion_schedule.h"

#include "app/sales/draft/ticket_groups.h"

#include <QPointer>

#include <exception>

namespace velatto::sales {

PromotionInputs promotionInputs(const SaleDraft &draft, const QString &tenantId) {
  PromotionInputs inputs;
  inputs.tenantId = tenantId;
  inputs.lodging = draft.isLodging();
  for (const auto &line : draft.itens) {
    // Combo lines never receive promotions.
    if (line.combo) continue;
    inputs.linhas.append(PromotionInputLine{line.tipoIngressoId, line.tipoIngressoNome, line.loteId,
                                            line.loteNome, line.data, line.quantidade,
                                            line.precoUnitario});
  }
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
  return timer_->isActive() || inFlightGeneration_ == generation_;
}

bool PromotionSchedule::update(const PromotionInputs &inputs) {
  if (last_ && *last_ == inputs) return false;
  last_ = inputs;
  ++generation_;  // whatever is in flight now answers an older question
  timer_->stop();
  if (inputs.lodging || inputs.tenantId.isEmpty() || inputs.linhas.isEmpty() || !pricer_) {
    return true;
  }
  timer_->start(kDelay, [this] { run(); });
  return false;
}

void PromotionSchedule::run() {
  PromotionRequest request;
  request.tenantId = last_->tenantId;
  request.nowMs = clock_.nowMs();
  request.linhas = last_->linhas;
  request.adicionais = last_->adicionais;
  inFlightGeneration_ = generation_;
  // Started and left to finish on its own; the generation check drops what arrives too late.
  [[maybe_unused]] auto task = runOnce(std::move(request), generation_);
}

QCoro::Task<> PromotionSchedule::runOnce(PromotionRequest request, quint64 generation) {
  const QPointer<PromotionSchedule> alive(this);
  std::optional<PromotionResult> result;
  try {
    result = co_await pricer_->price(std::move(request));
  } catch (const std::exception &) {
    result.reset();
  }
  if (alive.isNull() || generation != generation_) co_return;
  inFlightGeneration_.reset();
  if (result) onResult_(std::move(result));
}

}  // namespace velatto::sales
