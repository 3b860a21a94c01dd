#pragma once

#include "app/sales/promotions/promotion_pricer.h"
#include "app/sales/promotions/promotion_result.h"
#include "app/sales/promotions/promotion_rules.h"

#include <QDate>
#include <QJsonArray>

// The promotion engine's arithmetic: the ticket lines, the add-ons and the active promotions with
// their rules in, the priced lines, gifts and add-on discounts out. Pure and synchronous: the
// loader (promotion_loader.h) reads everything first, so a run on cached rules never waits.
namespace velatto::sales {

struct EngineInput {
  QList<PromotionInputLine> linhas;
  QList<PromotionAddonInput> adicionais;
  QList<Promotion> promotions;  // in promotion list order (the lookup's)
  const LotDirectory *lots = nullptr;
  QDate today;  // the workstation's local day
  qint64 nowMs = 0;
  std::optional<QString> forcedPromotionId;
};

// A BUY_N_GET_M rule that should have given a gift and gave none.
struct GiftDiagnostic {
  QString promocaoId;
  QString promocaoNome;
  std::optional<double> limiteCompra;
  QJsonArray regrasAfetadas;  // {regra_id, totalCompra, qtdCompra, motivo}
};

struct EngineOutput {
  PromotionResult result;
  QList<GiftDiagnostic> diagnostics;
};

[[nodiscard]] EngineOutput runPromotionEngine(const EngineInput &input);

// Whole local calendar days from `today` to the use day `day` (yyyy-MM-dd); 0 when unreadable.
[[nodiscard]] int daysInAdvance(const QDate &today, const QString &day);

}  // namespace velatto::sales
