#pragma once

#include "app/sales/access/sales_backend.h"
#include "app/sales/checkout/public_links.h"
#include "app/sales/draft/sale_draft.h"

#include <QCoroTask>
#include <QJsonArray>

#include <expected>

// A ticket quote: a priced proposal stored in the backend with a public link; no order, no stock.
namespace velatto::sales {

struct QuoteResult {
  QString cotacaoId;
  QString numeroCotacao;
  QString token;
  QString cotacaoUrl;
  QString expiraEm;
  double valorTotal = 0;  // the lines' prices: order-level discounts are not part of a quote
  QString clienteNome;
  QString clienteEmail;
  QString operadorNome;
  int totalItens = 0;
};

struct TicketQuoteRequest {
  QString tenantId;
  QString operadorId;  // the staff profile; empty sends null
  QString operadorNome;
  SaleDraft draft;
  int validadeHoras = 48;
  PublicAddress where;
  QString serviceTenantDomain;
};

// The stored lines, one per ticket line.
[[nodiscard]] QJsonArray quoteItems(const SaleDraft &draft);
// The main visit day: the first line's day that has one.
[[nodiscard]] std::optional<QString> mainVisitDay(const SaleDraft &draft);

// Stores the quote; the refusal's text otherwise (the backend's message, else "Falha ao criar
// cotacao"), already reported.
QCoro::Task<std::expected<QuoteResult, QString>> createTicketQuote(SalesBackend backend,
                                                                   TicketQuoteRequest request);

}  // namespace velatto::sales
