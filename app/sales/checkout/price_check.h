#pragma once

#include "app/sales/access/sales_backend.h"
#include "app/sales/draft/sale_draft.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

// The last look at prices before an order's items are written: the backend compares what the
// cart charges with the rates in force. Only a confirmed difference blocks a sale; when the
// comparison itself cannot be made the sale goes on and an inconsistency is reported.
namespace velatto::sales {

// One ticket line as the check sees it. `uid` is its position in the list checked.
struct TicketPriceItem {
  QString uid;
  QString tipoIngressoId;
  std::optional<QString> loteId;
  QString data;  // yyyy-MM-dd; empty when the line has no day
  double preco = 0;
  int quantidade = 0;
  bool operator==(const TicketPriceItem &) const = default;
};

// One lodging reservation as the check sees it.
struct LodgingPriceItem {
  QString acomodacaoId;
  QString planoId;
  QString checkin;  // yyyy-MM-dd
  QString checkout;
  int adultos = 0;
  int criancas = 0;
  QList<int> idadesCriancas;
  double valorTotal = 0;           // with tax
  bool temPromocaoDiaria = false;  // some night carries a promotion: not checked
};

struct PriceCheckOptions {
  std::optional<QString> tenantId;
  std::optional<QString> modulo;  // the audit module; "pedidos" when none
  bool soObservar = false;        // lodging only: record differences, never block
};

struct PriceCheckResult {
  bool valido = true;
  QString mensagem;  // empty when valid
};

// The audit module of the counter's finalizations.
inline const QString kSalesPriceModule = QStringLiteral("central_vendas");

// The cart's lines whose price the backend checks: not combo lines, and not priced by hand (no
// catalogue price kept, or the kept one equals the unit price), numbered in that order.
[[nodiscard]] QList<TicketPriceItem> ticketPriceItems(const QList<TicketLine> &lines);

// Options of the counter's ticket check for a tenant.
[[nodiscard]] PriceCheckOptions salesPriceCheckOptions(const QString &tenantId);

// "O preço do ingresso para {data} mudou ({bar_nome}). Por favor confirme novamente." for one
// difference, "O preço de {n} itens foi atualizado. Por favor confirme novamente." for more.
[[nodiscard]] QString ticketPriceMessage(const QJsonArray &differences);
// "O valor da reserva mudou (tarifa atualizada). Por favor confirme novamente." for one,
// "O valor de {n} reservas foi atualizado. Por favor confirme novamente." otherwise.
[[nodiscard]] QString lodgingPriceMessage(const QJsonArray &differences);

// Tickets: lines with a lot and a day whose lot has a category go to `validar_preco_pedido`.
QCoro::Task<PriceCheckResult> checkTicketPrices(SalesBackend backend, QList<TicketPriceItem> items,
                                                PriceCheckOptions options);

// Lodging: reservations without a promoted night go to `validar_preco_reservas_hospedagem`.
QCoro::Task<PriceCheckResult> checkLodgingPrices(SalesBackend backend,
                                                 QList<LodgingPriceItem> items,
                                                 PriceCheckOptions options);

}  // namespace velatto::sales
