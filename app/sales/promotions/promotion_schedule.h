#pragma once

#include "app/platform/clock.h"
#include "app/sales/draft/sale_draft.h"
#include "app/sales/promotions/promotion_pricer.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace velatto::sales {

// What the promotion result depends on: the tenant, the kind of sale, the lines that are not part
// of a combo, the add-ons, and the workstation's day (promotions of yesterday must not survive
// midnight).
struct PromotionInputs {
  QString tenantId;
  QString day;
  bool lodging = false;
  QList<PromotionInputLine> linhas;
  QList<PromotionAddonInput> adicionais;
  bool operator==(const PromotionInputs &) const = default;
};

[[nodiscard]] PromotionInputs promotionInputs(const SaleDraft &draft, const QString &tenantId,
                                              const QString &day = {});

// Runs the promotion engine 300 ms after the last change of its inputs. A newer change cancels a
// pending run and drops the result of one in flight; a failed run leaves the last result alone.
class PromotionSchedule : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDelay{300};

  using ResultHandler = std::function<void(std::optional<PromotionResult>)>;

  // `onResult` receives each result that should replace the current one.
  PromotionSchedule(platform::Clock &clock, PromotionPricer *pricer, ResultHandler onResult,
                    QObject *parent = nullptr);
  ~PromotionSchedule() override;

  // Call after every change. Returns true when the result must be cleared at once (lodging, no
  // tenant, no line, no engine); the caller clears it itself.
  bool update(const PromotionInputs &inputs);

  [[nodiscard]] bool pending() const;

  // Prices the current inputs at once (before a sale is concluded), dropping any pending or
  // in-flight run. True when a current result was applied (or none is needed).
  QCoro::Task<bool> runNow();

 private:
  void run();
  [[nodiscard]] PromotionRequest request() const;
  [[nodiscard]] bool needsNoRun(const PromotionInputs &inputs) const;
  QCoro::Task<bool> runOnce(PromotionRequest request, quint64 generation);

  platform::Clock &clock_;
  PromotionPricer *pricer_;
  ResultHandler onResult_;
  std::unique_ptr<platform::Timer> timer_;
  std::optional<PromotionInputs> last_;
  quint64 generation_ = 0;
  std::optional<quint64> inFlightGeneration_;
};

}  // namespace velatto::sales
