#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace velatto::sales {

// One promotion the engine applied (entries of `promocoesAplicadas`).
struct AppliedPromotion {
  QString promocaoId;
  QString promocaoNome;
  QString tipo;
  double descontoValor = 0;
  std::optional<double> descontoPercentual;
  QJsonValue mensagem_aviso;  // text or null
  std::optional<QString> detalhes;
  bool acumulavel = false;
  bool operator==(const AppliedPromotion &) const = default;
};

// The promotion engine's result for the ticket lines (`resultadoPromocoes`). The totals read the
// discount and the applied promotions; the working lines, add-on discounts and gifts are kept as
// the engine gave them (`outros`) for the summary and the order.
struct PromotionResult {
  double subtotalOriginal = 0;
  double descontoTotal = 0;
  double total = 0;
  QList<AppliedPromotion> promocoesAplicadas;
  QJsonObject outros;
  bool operator==(const PromotionResult &) const = default;
};

}  // namespace velatto::sales
