/*
 * Decides whether the operator may finish a counter sale, create a payment link or make a quote,
 * returning the first refusal message or none. The checks run in a fixed order, so the message
 * names the first unmet condition: permissions first, then discount limits, then the courtesy
 * rules or payment coverage. paymentAccount picks the single payment account that a cart's ticket
 * types share.
 */
#include "app/sales/checkout/counter_checks.h"

#include "app/sales/common/money.h"
#include "app/sales/common/permission_keys.h"

#include <QStringList>

namespace velatto::sales {

std::optional<QString> counterSaleRefusal(const CounterSaleRequest &request) {
  const auto &can = request.permissions;
  const auto &totals = request.totals;
  // Permission checks come before any figure, so an operator without create never sees a discount
  // message.
  if (!can.hasPermission(keys::kCreate))
    return QStringLiteral("Voce nao tem permissao para criar vendas.");
  if (!can.hasPermission(keys::kChargeNow))
    return QStringLiteral("Voce nao tem permissao para cobranca imediata.");
  // Permission is needed only when there is a manual discount; the group limit on the next line
  // applies regardless.
  if (totals.manual > 0 && !can.hasPermission(keys::kApplyDiscount))
    return QStringLiteral("Voce nao tem permissao para aplicar desconto.");
  if (totals.manualOverLimit) return QStringLiteral("O desconto excede o limite do seu grupo.");
  // A courtesy returns from this block and skips the payment checks below.
  if (request.courtesy) {
    if (!can.hasPermission(keys::kCourtesy))
      return QStringLiteral("Você não tem permissão para emitir cortesia.");
    if (totals.courtesyOverLimit) {
      return QStringLiteral("Cortesia acima do limite do seu grupo (%1).")
          .arg(money::formatCurrency(can.limiteCortesiaValor.value_or(0)));
    }
    // A reason made only of spaces counts as empty.
    if (request.data.motivoCortesia.trimmed().isEmpty())
      return QStringLiteral("Informe o motivo da cortesia.");
    if (!request.data.pagamentos.isEmpty())
      return QStringLiteral("Remova os pagamentos registrados antes de emitir uma cortesia.");
    return std::nullopt;
  }
  double approved = 0;
  for (const auto &payment : request.data.pagamentos) {
    // Any payment that is not approved refuses the sale, even when the approved ones already cover
    // the total.
    if (payment.status != u"aprovado")
      return QStringLiteral("Há um pagamento no terminal sem confirmação.");
    approved += payment.valor;
  }
  // Only a shortfall that stays positive after rounding to cents refuses; paying more than is due
  // passes.
  if (money::roundToCents(totals.totalDue - approved) > 0)
    return QStringLiteral("Os pagamentos registrados não cobrem o total da venda.");
  return std::nullopt;
}

// The same permission and discount checks as a counter sale, for a link; courtesy and coverage are
// not checked.
std::optional<QString> linkSaleRefusal(const CounterSaleRequest &request) {
  const auto &can = request.permissions;
  if (!can.hasPermission(keys::kCreate))
    return QStringLiteral("Voce nao tem permissao para criar vendas.");
  if (!can.hasPermission(keys::kPaymentLink))
    return QStringLiteral("Voce nao tem permissao para gerar links de pagamento.");
  if (request.totals.manual > 0 && !can.hasPermission(keys::kApplyDiscount))
    return QStringLiteral("Voce nao tem permissao para aplicar desconto.");
  if (request.totals.manualOverLimit)
    return QStringLiteral("O desconto excede o limite do seu grupo.");
  // Recorded payments must be removed before a link is made.
  if (!request.data.pagamentos.isEmpty())
    return QStringLiteral("Remova os pagamentos registrados antes de gerar um link de pagamento.");
  return std::nullopt;
}

std::optional<QString> quoteRefusal(const SaleDraft &draft,
                                    const session::PermissionState &permissions) {
  if (!permissions.hasPermission(keys::kCreate))
    return QStringLiteral("Voce nao tem permissao para criar vendas.");
  if (!permissions.hasPermission(keys::kPaymentLink))
    return QStringLiteral("Voce nao tem permissao para gerar cotacoes.");
  // Only an empty cart is refused; no totals or discounts are checked for a quote.
  if (draft.itens.isEmpty()) return QStringLiteral("Adicione ao menos um ingresso ao carrinho.");
  return std::nullopt;
}

std::expected<QString, QString> paymentAccount(const QJsonArray &ticketTypes) {
  QStringList accounts;
  for (const auto &value : ticketTypes) {
    QString account = value.toObject().value("conta_pagamento").toString();
    // A type without an account, or with an empty one, counts as principal.
    if (account.isEmpty()) account = QStringLiteral("principal");
    if (!accounts.contains(account)) accounts << account;
  }
  // Example: one type on principal and another on a second account give two entries and a refusal.
  if (accounts.size() > 1) {
    return std::unexpected(QStringLiteral(
        "O carrinho mistura produtos de contas diferentes. Finalize uma venda por vez."));
  }
  // An empty list of types also yields principal.
  return accounts.isEmpty() ? QStringLiteral("principal") : accounts.constFirst();
}

}  // namespace velatto::sales
