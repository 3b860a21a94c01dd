/*
 * Small inline builders that the sales tests use to assemble drafts, add-ons, applied promotions
 * and permission sets without going through the screen. `addLine` keeps a draft's lines and
 * participants in step by adding one blank participant per ticket.
 */
#pragma once

#include "app/sales/draft/sale_draft.h"
#include "app/session/permission_state.h"

#include <QStringList>

// Small builders for the drafts the sales tests start from.
namespace sale_fixtures {

using namespace velatto::sales;

// Permission set holding exactly `keys`; the discount percentage and courtesy limits stay unset
// unless given.
inline velatto::session::PermissionState permissionsWith(const QStringList &keys,
                                                         std::optional<double> percent = {},
                                                         std::optional<double> courtesy = {}) {
  velatto::session::PermissionState state;
  for (const auto &key : keys) state.permissions.insert(key);
  state.descontoMaximoPercentual = percent;
  state.limiteCortesiaValor = courtesy;
  return state;
}

// A plain ticket line of `quantity` tickets at `unitPrice`, with its blank participants.
inline TicketLine &addLine(SaleDraft &draft, const QString &id, double unitPrice, int quantity = 1,
                           const QString &type = QStringLiteral("tipo-a"),
                           const QString &day = QStringLiteral("2025-12-20")) {
  TicketLine line;
  line.itemId = id;
  line.tipoIngressoId = type;
  line.tipoIngressoNome = QStringLiteral("Inteira");
  line.data = day;
  line.quantidade = quantity;
  line.precoUnitario = unitPrice;
  // Total is unit price times quantity, e.g. 45.5 × 2 = 91.
  line.precoTotal = unitPrice * quantity;
  draft.itens.append(line);
  // Participants are numbered 0 to quantity − 1 within the line, which the tests address as
  // `pessoas[i]`.
  for (int i = 0; i < quantity; ++i) draft.pessoas.append(Participant{id, i, {}, {}, {}, {}});
  // The reference points into `draft.itens` and is meant to be used before the list is appended to
  // again.
  return draft.itens.last();
}

inline AddonSelection addon(const QString &id, double subtotal,
                            std::optional<QString> day = std::nullopt) {
  AddonSelection selection;
  selection.id = id;
  selection.nome = QStringLiteral("Adicional ") + id;
  // Quantity is one, so the unit price equals the subtotal.
  selection.quantidade = 1;
  selection.preco_unitario = subtotal;
  selection.subtotal = subtotal;
  selection.data_uso = day;
  return selection;
}

// A fixed-amount applied promotion named after its id, cumulative or not as asked.
inline AppliedPromotion promotion(const QString &id, double amount, bool cumulative) {
  AppliedPromotion applied;
  applied.promocaoId = id;
  applied.promocaoNome = QStringLiteral("Promo ") + id;
  applied.tipo = QStringLiteral("FIXED_DISCOUNT");
  applied.descontoValor = amount;
  applied.acumulavel = cumulative;
  return applied;
}

}  // namespace sale_fixtures
