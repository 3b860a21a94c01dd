/*
 * Adds one ticket line to a sale draft and decides what happens when its availability is blocked.
 * A quantity out of range is ignored. A closed or sold-out availability is refused when the
 * operator lacks the matching force right. When the operator has the right, the function asks for
 * a reason by returning a forced-sale request. A repeat call with a non-blank reason adds the
 * line, its blank participants and a forced-sale record keyed by the line's group.
 */
#include "app/sales/ticket_addition.h"

#include "app/sales/cart_edits.h"
#include "app/sales/cart_limits.h"
#include "app/sales/permission_keys.h"

#include <QDateTime>
#include <QUuid>

namespace velatto::sales {

namespace {

// Sales close when the closing instant is set, readable and not later than now.
bool salesClosed(const std::optional<QString> &closesAt, qint64 nowMs) {
  // A missing, blank or unparseable closing instant leaves sales open.
  if (!closesAt || closesAt->trimmed().isEmpty()) return false;
  const auto instant = QDateTime::fromString(closesAt->trimmed(), Qt::ISODateWithMs);
  return instant.isValid() && instant.toMSecsSinceEpoch() <= nowMs;
}

}  // namespace

QString newItemId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TicketAdditionResult addTicket(SaleDraft &draft, const TicketAddition &addition,
                               const session::PermissionState &permissions, qint64 nowMs) {
  TicketAdditionResult result;
  const int n = addition.quantidade;
  // A quantity outside 1 to kMaxLineQuantity returns the Ignored result and leaves the draft
  // untouched.
  if (n <= 0 || n > kMaxLineQuantity) return result;

  // With 3 in stock and n set to 5, the line counts as sold out.
  const bool soldOut = addition.ingresso.estoqueDisponivel < n;
  const bool closed = salesClosed(addition.ingresso.vendaEncerraEm, nowMs);
  if (soldOut || closed) {
    // Closing is checked before stock, so a line that is both closed and sold out, with neither
    // right held, reports the closing message.
    if (closed && !permissions.hasPermission(keys::kForceClosing)) {
      result.kind = TicketAdditionResult::Kind::Refused;
      result.message = kSalesClosed;
      return result;
    }
    if (soldOut && !permissions.hasPermission(keys::kForceStock)) {
      result.kind = TicketAdditionResult::Kind::Refused;
      result.message = kSoldOut;
      return result;
    }
    // With the needed rights held, a missing or blank reason returns the request carrying both
    // block flags, and the draft stays unchanged.
    if (!addition.motivoOverride || addition.motivoOverride->trimmed().isEmpty()) {
      result.kind = TicketAdditionResult::Kind::NeedsForcedSale;
      result.forcedSale = ForcedSaleRequest{addition, soldOut, closed};
      return result;
    }
  }

  TicketLine line;
  line.itemId = newItemId();
  line.tipoIngressoId = addition.ingresso.id;
  line.tipoIngressoNome = addition.ingresso.nome;
  line.loteId = addition.lote.id;
  line.loteNome = addition.lote.nome;
  line.disponibilidadeId = addition.ingresso.disponibilidadeId;
  line.data = addition.data;
  line.quantidade = n;
  line.precoUnitario = addition.lote.preco;
  // Two tickets at 50 give a total of 100.
  line.precoTotal = addition.lote.preco * n;
  line.tipo = addition.ingresso.tipo.value_or(QStringLiteral("dayuse"));
  line.formConfig = addition.ingresso.formConfig;
  line.cpfOpcionalIdadeMax = addition.ingresso.cpfOpcionalIdadeMax;
  line.modoColetaParticipantes = addition.ingresso.modoColetaParticipantes;
  draft.itens.append(line);
  appendBlankParticipants(draft, line.itemId, 0, n);
  // Only a sale that was actually forced leaves a record (and, later, an audit entry).
  if ((soldOut || closed) && addition.motivoOverride) {
    draft.overrides.insert(ticketGroupKey(line),
                           ForcedSaleRecord{soldOut, closed, addition.motivoOverride->trimmed()});
  }
  result.kind = TicketAdditionResult::Kind::Added;
  result.itemId = line.itemId;
  result.message = QStringLiteral("%1 × %2 adicionado").arg(addition.ingresso.nome).arg(n);
  return result;
}

}  // namespace velatto::sales
