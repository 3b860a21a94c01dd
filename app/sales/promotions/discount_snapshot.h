#pragma once

#include "app/sales/draft/sale_draft.h"
#include "app/sales/draft/totals.h"
#include "app/sales/promotions/discount_offers.h"
#include "app/session/permission_state.h"

#include <QJsonObject>

// The `discounts` event: everything the discount dialog and the summary's discount box show,
// every figure and text built here from the sale and the lists the dialog read.
//
//   carregando            {promocoes, cupons}: a list is being read
//   abas                  {aplicadas, disponiveis, cupons: counts; manual: the tab is shown}
//   aplicadas             the combined list {itens: [{id, nome, tipo, icone, detalhes, valor,
//                         valorTexto, percentualTexto}], brindes: [{quantidadeTexto, nome,
//                         loteNome, retorno, complemento, selo, economiaTexto, valorTexto}],
//                         totalTexto} or null when there is neither entry nor gift
//   disponiveis           [{id, nome, icone, rotulo, valePara}]
//   cupons                [{id, codigo, descricao, nome, aplicado}]
//   cupomAplicado         {codigo, titulo, descricao, aviso: {html, texto} | null} or null
//   validando             the code being validated, or null
//   manual                {valor, maximo, limiteTexto, automatico: {pergunta, antes, valorTexto,
//                         depois, modo} | null}
//   caixa                 the summary's discount box: {botao: "Gerenciar" | "Adicionar desconto",
//                         manualTexto: "− R$ …" | null, vazio: bool}
namespace velatto::sales {

struct DiscountSnapshotInput {
  const SaleDraft &draft;
  const SaleTotals &totals;
  const session::PermissionState &permissions;
  const QList<OfferedPromotion> &promotions;  // as the dialog read them
  const QList<OfferedCoupon> &coupons;
  bool loadingPromotions = false;
  bool loadingCoupons = false;
  QDate today;  // the workstation's local day
  qint64 nowMs = 0;
  QString validating;
};

[[nodiscard]] QJsonObject discountSnapshot(const DiscountSnapshotInput &input);

// The label of a promotion type in the dialog (none for types without one).
[[nodiscard]] std::optional<QString> promotionTypeLabel(const QString &tipoNome);
// The icon of a type: elsewhere, or in the list of available promotions (which shows a tag for
// types without an icon of their own); empty when none.
[[nodiscard]] QString promotionTypeIcon(const QString &tipoNome, bool availableList);
// "Vale para:" text of a use window.
[[nodiscard]] QString useWindowText(const SaleWindow &window);

}  // namespace velatto::sales
