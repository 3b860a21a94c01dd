/*
 * Turns one ticket type, with the quantities chosen per lot, into cart lines, after deciding
 * whether the addition is ignored, refused, held for a forced-sale reason or added. saleBlocks
 * judges stock and closing for the whole addition, refusalFor ties each block to the permission
 * that may override it, and addTicket either returns early with a result for the caller or appends
 * one line per lot. Forcing takes two calls: the first, without a reason, returns NeedsForcedSale
 * with the blocks, and the second carries motivoOverride.
 */
#include "app/sales/draft/ticket_addition.h"

#include "app/sales/common/permission_keys.h"
#include "app/sales/draft/cart_edits.h"
#include "app/sales/draft/cart_limits.h"
#include "app/sales/draft/forced_sale_records.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>

namespace velatto::sales {

namespace {

// An absent, blank or unreadable closing time never closes sales. Only a valid ISO instant at or
// before now does, so an instant equal to now to the millisecond already counts as closed.
bool salesClosed(const std::optional<QString> &closesAt, qint64 nowMs) {
  if (!closesAt || closesAt->trimmed().isEmpty()) return false;
  const auto instant = QDateTime::fromString(closesAt->trimmed(), Qt::ISODateWithMs);
  return instant.isValid() && instant.toMSecsSinceEpoch() <= nowMs;
}

std::optional<QString> refusalFor(const SaleBlocks &blocks,
                                  const session::PermissionState &permissions) {
  // Closing is checked before stock, so when both block and neither permission is held the refusal
  // is the closed text. An operator holding only one of the two permissions is still refused when
  // the other block is present.
  if (blocks.encerramento && !permissions.hasPermission(keys::kForceClosing)) return kSalesClosed;
  if (blocks.estoque && !permissions.hasPermission(keys::kForceStock)) return kSoldOut;
  return std::nullopt;
}

}  // namespace

QString newItemId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The whole requested quantity is compared with the day's stock: with 3 left, asking for 3 passes
// and asking for 4 blocks.
SaleBlocks saleBlocks(const TicketOffer &ticket, int quantity, qint64 nowMs) {
  return SaleBlocks{ticket.estoqueDisponivel < quantity, salesClosed(ticket.vendaEncerraEm, nowMs)};
}

int TicketAddition::total() const {
  int total = 0;
  // Negative quantities count as zero, so they cannot offset other lots: lots of 2, -1 and 3 total
  // 5.
  for (const auto &lot : lotes) total += std::max(0, lot.quantidade);
  return total;
}

TicketAdditionResult addTicket(SaleDraft &draft, const TicketAddition &addition,
                               const session::PermissionState &permissions, qint64 nowMs) {
  TicketAdditionResult result;
  // A single lot above kMaxLineQuantity ignores the whole addition, as does a total of zero. The
  // result stays Ignored and the draft is left untouched.
  const bool outOfRange =
      std::any_of(addition.lotes.begin(), addition.lotes.end(),
                  [](const LotQuantity &lot) { return lot.quantidade > kMaxLineQuantity; });
  const int total = addition.total();
  if (total <= 0 || outOfRange) return result;

  const auto blocks = saleBlocks(addition.ingresso, total, nowMs);
  std::optional<ForcedSaleRecord> record;
  if (blocks.any()) {
    result.blocks = blocks;
    if (const auto refusal = refusalFor(blocks, permissions)) {
      result.kind = TicketAdditionResult::Kind::Refused;
      result.refusal = *refusal;
      return result;
    }
    // Without a non-blank reason nothing is added. The caller receives only the blocks to show,
    // and no record is made.
    if (!addition.motivoOverride || addition.motivoOverride->trimmed().isEmpty()) {
      result.kind = TicketAdditionResult::Kind::NeedsForcedSale;
      return result;
    }
    record =
        ForcedSaleRecord{blocks.estoque, blocks.encerramento, addition.motivoOverride->trimmed()};
  }

  const auto &ticket = addition.ingresso;
  for (const auto &lot : addition.lotes) {
    const int n = lot.quantidade;
    // Lots of zero or less add no line, matching the zero they contributed to the total.
    if (n <= 0) continue;
    TicketLine line;
    line.itemId = newItemId();
    line.tipoIngressoId = ticket.id;
    line.tipoIngressoNome = ticket.nome;
    line.loteId = lot.lote.id;
    line.loteNome = lot.lote.nome;
    line.disponibilidadeId = ticket.disponibilidadeId;
    line.data = ticket.data;
    line.quantidade = n;
    line.precoUnitario = lot.lote.preco;
    // No rounding is applied here: a lot at 45.5 taken 3 times gives a line total of 136.5.
    line.precoTotal = lot.lote.preco * n;
    line.tipo = ticket.tipo.value_or(QStringLiteral("dayuse"));
    line.formConfig = ticket.formConfig;
    line.cpfOpcionalIdadeMax = ticket.cpfOpcionalIdadeMax;
    line.modoColetaParticipantes = ticket.modoColetaParticipantes;
    draft.itens.append(line);
    // The blank participants are appended as soon as the line is, keyed by the new line's id.
    appendBlankParticipants(draft, line.itemId, 0, n);
    result.itemIds << line.itemId;
    result.messages << QStringLiteral("%1 × %2 adicionado").arg(ticket.nome).arg(n);
  }
  // Only a sale that was actually forced leaves a record (and, later, an audit entry).
  if (record) addForcedSaleRecord(draft, ticketGroupKey(ticket.id, ticket.data), *record);
  // Reaching here means some lot had a positive quantity, because the total counts only positive
  // lots. So Added always comes with at least one new line.
  result.kind = TicketAdditionResult::Kind::Added;
  return result;
}

}  // namespace velatto::sales
