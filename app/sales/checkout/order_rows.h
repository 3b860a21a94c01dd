#pragma once

#include "app/sales/draft/sale_draft.h"
#include "app/sales/draft/totals.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <expected>

// The rows a counter sale writes, built from the draft alone: the order, its items, one
// participant per admitted person, the stock each line takes and the audit entry. Pure, so every
// column is tested without a backend; the ids of every row are chosen here, before the first
// write, so a write whose answer was lost can be looked up instead of written twice.
namespace velatto::sales {

// Who sells, to whom, and how it was paid.
struct OrderContext {
  QString tenantId;
  QString userId;  // the signed-in operator (audit entries)
  QString orderId;
  QString numero;
  QString vendedorId;  // the staff profile's id; empty writes null
  QString contaPagamento;
  bool courtesy = false;
  QString courtesyReason;  // trimmed
  QString chosenMethod;    // the charge panel's method (dinheiro, cartao_credito, ...)
  QString nowIso;          // pago_em
  QString today;           // yyyy-MM-dd, the workstation's calendar day
};

// The customer record as the screen keeps it: `id`, `user_metadata.nome`, `email`.
struct OrderCustomer {
  QString id;
  QString nome;
  QString email;
};
[[nodiscard]] OrderCustomer orderCustomer(const SaleDraft &draft);

// The `pedidos` row of a counter sale or a courtesy.
[[nodiscard]] QJsonObject counterOrderRow(const OrderContext &context, const SaleDraft &draft,
                                          const SaleTotals &totals,
                                          const QList<RegisteredPayment> &payments);

// What a payment-link order charges: the total due rounded to cents, what PIX and a card would
// charge (the payment-method promotions), and when the link expires. `free`: the discounts cover
// everything (a total of R$ 0,01 or less) and the order is a paid courtesy with no link.
struct LinkAmounts {
  double total = 0;
  double totalPix = 0;
  double totalCartao = 0;
  QString expiraEm;  // ISO instant: now + the link's validity
  bool free = false;
};

// The `pedidos` row of a payment link (pending) or of a link whose discounts cover everything.
[[nodiscard]] QJsonObject linkOrderRow(const OrderContext &context, const SaleDraft &draft,
                                       const SaleTotals &totals, const LinkAmounts &amounts);

// The applied promotions as the order records them ({promocao_id, promocao_nome, tipo,
// desconto_valor, desconto_percentual}); empty without promotions.
[[nodiscard]] QJsonArray appliedPromotionsColumn(const SaleDraft &draft);

// "Item invalido ({nome}): {problemas}" for the first line that cannot be written.
[[nodiscard]] std::optional<QString> invalidLine(const SaleDraft &draft);

// The `itens_pedido` rows, one per line in cart order, with the given ids.
[[nodiscard]] QJsonArray itemRows(const OrderContext &context, const SaleDraft &draft,
                                  const QStringList &itemIds, bool freeOrder);

// How many codes the participants need (one each when codes are generated) and how many groups
// of single-code combos need one shared code.
[[nodiscard]] int participantCount(const SaleDraft &draft);
[[nodiscard]] QStringList singleCodeGroups(const SaleDraft &draft);

// What the participant rows are made of besides the draft.
struct ParticipantRowsInput {
  QStringList itemIds;                 // per line
  QStringList participantIds;          // one per participant, in order
  QStringList codes;                   // one per participant; empty: codes not generated
  QHash<QString, QString> groupCodes;  // single-code combo group id -> its code
};

// The `pessoas_ingresso` rows: lines in cart order, participants by index.
[[nodiscard]] QJsonArray participantRows(const OrderContext &context, const SaleDraft &draft,
                                         const ParticipantRowsInput &input);

// The stock each line with an availability takes ({posicao, disponibilidade_id, lote_id,
// quantidade, forcar_estoque, forcar_encerramento}), with the forced-sale flags of its group.
[[nodiscard]] QJsonArray stockLines(const SaleDraft &draft);

// The gifts the promotions gave, issued with the order ({ingressoId, loteId, quantidade,
// promocaoId, promocaoNome, ingressoNome, isRetorno}).
[[nodiscard]] QJsonArray orderGifts(const SaleDraft &draft);

// The `payment` audit entry's description and metadata.
struct SaleAudit {
  QString description;
  QJsonObject metadata;
};
[[nodiscard]] SaleAudit counterSaleAudit(const OrderContext &context, const SaleDraft &draft,
                                         const SaleTotals &totals, bool discountAboveLimit);

// "Override de venda no PDV: estoque esgotado + apos encerramento".
[[nodiscard]] QString forcedSaleDescription(const ForcedSaleRecord &record);

// The text in the line's item row: "{combo} - {ingresso}" or "{ingresso} - {lote}".
[[nodiscard]] QString itemName(const TicketLine &line);
// "{ingresso} - {lote}", or the ticket's name without a lot.
[[nodiscard]] QString nameWithLot(const TicketLine &line);

// The order's payment form: a courtesy's, else the first payment's, else the panel's choice.
[[nodiscard]] QString orderPaymentMethod(const OrderContext &context,
                                         const QList<RegisteredPayment> &payments);
// The payments' authorization codes joined with " | "; null without any.
[[nodiscard]] QJsonValue authorizationCodes(const QList<RegisteredPayment> &payments);

}  // namespace velatto::sales
