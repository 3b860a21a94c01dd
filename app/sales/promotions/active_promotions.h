#pragma once

#include "app/platform/clock.h"
#include "app/platform/console.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/promotions/promotion_engine.h"
#include "app/sales/promotions/promotion_pricer.h"

#include <QHash>

// The promotion engine behind the sales screen's schedule: it finds the promotions active for the
// lines (backend lookups per ticket type, lot and use day), loads their product scope and rule
// lists and the lots they look at, then prices the lines with runPromotionEngine. Lookups and
// rule lists are kept 120 s, lots for the life of the program, so a run on an unchanged catalogue
// makes no request at all.
namespace velatto::sales {

class ActivePromotions final : public PromotionPricer {
 public:
  static constexpr qint64 kFreshMs = 120'000;

  ActivePromotions(SalesBackend backend, platform::Clock &clock,
                   platform::Console &console = platform::hostConsole());

  QCoro::Task<std::optional<PromotionResult>> price(PromotionRequest request) override;

  // The lines' promotions with their rules, as a run would evaluate them (also for the bench).
  QCoro::Task<QList<Promotion>> promotionsFor(PromotionRequest request);
  [[nodiscard]] const LotDirectory &lots() const { return lots_; }

 private:
  struct Lookup {
    QString function;
    QJsonObject params;
    QString key;
  };
  template <typename T>
  struct Fresh {
    qint64 until = 0;
    T value;
  };

  QCoro::Task<QList<Promotion>> lookup(Lookup entry);
  QCoro::Task<QJsonArray> ruleRows(QString function, QString promotionId);
  QCoro::Task<Promotion> loadRules(Promotion promotion, bool needsProducts);
  QCoro::Task<> loadLots(QStringList ids);
  QCoro::Task<> prepareLots(const PromotionRequest &request, const QList<Promotion> &promotions);

  SalesBackend backend_;
  platform::Clock &clock_;
  platform::Console &console_;
  QHash<QString, Fresh<QList<Promotion>>> lookups_;  // rows of each lookup, in order
  QHash<QString, Fresh<Promotion>> rules_;
  QHash<QString, Fresh<std::optional<GiftLot>>> giftLots_;
  QHash<QString, Fresh<QList<TypeLot>>> typeLots_;
  LotDirectory lots_;  // lot facts never expire
};

}  // namespace velatto::sales
