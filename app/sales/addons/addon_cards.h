#pragma once

#include "app/sales/addons/addon_record.h"
#include "app/sales/draft/sale_draft.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velatto::sales {

// What one add-on card is shown with.
struct AddonCardInput {
  const Addon &addon;
  const QList<AddonSelection> &chosen;  // the list the card changes
  int persons = 1;
  int tickets = 1;
  int heldElsewhere = 0;  // units of the same day's stock chosen in other lists
  QString day;            // the day prices are worked out for (empty for none)
};

// The card of an add-on (counter form), every text ready:
//   {id, nome, descricao, imagemUrl, icone (alimentacao | infraestrutura | experiencia |
//    conveniencia | pacotes), obrigatorio, destaque, dica ("Ofereça ao cliente" | null),
//    esgotado, selo ("Últimas 3!" | "Esgotado" | null), escolhido, precoTexto ("R$ 10,00" | null),
//    unidade ("por pessoa" ... | null), quantidade, maximo,
//    categorias (banded, not sold out: [{id, nome, quantidade, precoTexto ("R$ 40,00/un" |
//      "sem faixa"), podeDiminuir, podeAumentar}] | null), subtotalTexto (banded, chosen | null),
//    resumo ("Adicionado · R$ 20,00" | "4× automático" | "Toque para adicionar" | null),
//    controle ("stepper" | "botao" | null), podeDiminuir, podeAumentar,
//    botao ("Adicionar" | "Remover"), botaoHabilitado, alternavel (pressing the card toggles)}
[[nodiscard]] QJsonObject addonCard(const AddonCardInput &input);

// The smallest quantity a card may go down to: 1 for a chosen mandatory add-on (it cannot leave
// the sale), else 0.
[[nodiscard]] int minimumQuantity(const Addon &addon, int chosen);

}  // namespace velatto::sales
