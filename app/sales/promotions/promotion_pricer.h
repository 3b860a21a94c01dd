#pragma once

#include "app/sales/promotions/promotion_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace velatto::sales {

// A ticket line as the promotion engine prices it.
struct PromotionInputLine {
  QString ingressoId;
  QString ingressoNome;
  std::optional<QString> loteId;
  std::optional<QString> loteNome;
  QString data;
  int quantidade = 0;
  double preco = 0;                         // the unit price charged, also after a price override
  std::optional<QString> comboId;           // never set on the counter
  std::optional<QString> promocaoOrigemId;  // never set on the counter
  bool operator==(const PromotionInputLine &) const = default;
};

// An add-on of the sale, which some promotions also discount.
struct PromotionAddonInput {
  QString adicionalId;
  double subtotal = 0;
  bool operator==(const PromotionAddonInput &) const = default;
};

struct PromotionRequest {
  QString tenantId;
  qint64 nowMs = 0;
  QList<PromotionInputLine> linhas;
  QList<PromotionAddonInput> adicionais;
  bool automaticOnly = true;                 // the counter uses automatic promotions only
  std::optional<QString> forcedPromotionId;  // never set on the counter
};

// The promotion engine as the sales screen sees it. No value means the run failed.
class PromotionPricer {
 public:
  virtual ~PromotionPricer() = default;
  virtual QCoro::Task<std::optional<PromotionResult>> price(PromotionRequest request) = 0;
};

}  // namespace velatto::sales
