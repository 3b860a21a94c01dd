#pragma once

#include "app/sales/draft/sale_draft.h"
#include "app/sales/draft/totals.h"
#include "app/session/permission_state.h"

#include <QHash>
#include <QJsonArray>

#include <expected>
#include <optional>

// What a counter sale or a courtesy must pass before anything is written, checked in the core at
// the moment of finalizing, whatever the page's button showed.
namespace velatto::sales {

struct CounterSaleRequest {
  const SaleScreenData &data;
  const SaleTotals &totals;
  const session::PermissionState &permissions;
  bool courtesy = false;
};

// The refusal to show, in the order the operator is told: rights, the manual discount and its
// limit, the courtesy's right, limit and reason; then what a paid sale needs (payments that
// cover the total, none of them unconfirmed). None when the sale may go on.
[[nodiscard]] std::optional<QString> counterSaleRefusal(const CounterSaleRequest &request);

// A payment link's: rights, the manual discount and its limit; payments already taken at the
// counter would be charged twice. None when the link may be made.
[[nodiscard]] std::optional<QString> linkSaleRefusal(const CounterSaleRequest &request);

// A ticket quote's: rights and at least one ticket line.
[[nodiscard]] std::optional<QString> quoteRefusal(const SaleDraft &draft,
                                                  const session::PermissionState &permissions);

// The payment account of the ticket types read from `tipos_ingresso` (`id`, `conta_pagamento`):
// missing values are the principal account; several accounts are refused.
[[nodiscard]] std::expected<QString, QString> paymentAccount(const QJsonArray &ticketTypes);

}  // namespace velatto::sales
