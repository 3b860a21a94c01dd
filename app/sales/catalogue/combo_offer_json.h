#pragma once

#include "app/sales/draft/combo_addition.h"
#include "app/sales/draft/sale_draft_json.h"

#include <QJsonObject>

namespace velatto::sales {

// A combo offer as the page sends it with `sale.addCombo`:
//   {combo: {id, nome, modo_qrcode, combo_itens: [{id, tipo_ingresso_id, adicional_id, is_brinde,
//    lote_id, quantidade, preco_unitario, tipos_ingresso, lotes_ingresso, adicionais}]},
//    precoCombo, precoOriginal, disponibilidadePorIngresso}
// To be removed: combos will be loaded by the core and named by id, as tickets already are.
[[nodiscard]] Parsed<ComboOffer> comboOfferFromJson(const QJsonObject &object);

}  // namespace velatto::sales
