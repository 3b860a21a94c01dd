#pragma once

#include "app/sales/addons/combo_listing.h"

#include <QJsonObject>

namespace velatto::sales {

// "2x Passaporte Parque Adulto + 1x Protetor Solar (GRÁTIS)": the items in order.
[[nodiscard]] QString comboComposition(const QList<ComboItem> &items);

// The card of a combo offer for `quantity` combos (`maximum` the most the sale may take):
//   {id, nome, destaque, composicao, ingressosTexto ("1 combo = 4 ingresso(s)"),
//    brindes ("2× Protetor Solar" | null), quantidade, maximo, maximoTexto ("máx. 3"),
//    podeDiminuir, podeAumentar, precoTexto, precoOriginalTexto (struck through; null without a
//    saving), economiaTexto ("economia de R$ 40,00 (10%)" | null)}
[[nodiscard]] QJsonObject comboCard(const ComboListing &listing, int quantity, int maximum);

}  // namespace velatto::sales
