#pragma once

#include "app/sales/draft/sale_draft.h"
#include "app/session/permission_state.h"

#include <QString>

#include <optional>

namespace velatto::sales {

// A ticket type's availability on one day, as the catalogue loaded it: everything a line takes.
struct TicketOffer {
  QString id;
  QString nome;
  std::optional<QString> tipo;
  std::optional<QString> disponibilidadeId;
  QString data;  // the availability's own day (yyyy-MM-dd)
  int estoqueDisponivel = 0;
  std::optional<QString> vendaEncerraEm;  // ISO instant after which sales for the day close
  std::optional<ParticipantForm> formConfig;
  std::optional<int> cpfOpcionalIdadeMax;
  CollectionMode modoColetaParticipantes = CollectionMode::Obrigatorio;
};

struct LotOffer {
  std::optional<QString> id;
  std::optional<QString> nome;
  double preco = 0;  // the effective price of the lot on the offer's day
};

struct LotQuantity {
  LotOffer lote;
  int quantidade = 0;
};

// What keeps an addition from going through as an ordinary sale.
struct SaleBlocks {
  bool estoque = false;       // more tickets asked for than the day has left
  bool encerramento = false;  // the day's sales closed
  [[nodiscard]] bool any() const { return estoque || encerramento; }
  bool operator==(const SaleBlocks &) const = default;
};

// Sold out when the day's stock is below the tickets asked for; closed when the closing instant
// is set, readable and not later than now.
[[nodiscard]] SaleBlocks saleBlocks(const TicketOffer &ticket, int quantity, qint64 nowMs);

// The lots chosen of one ticket type on its day. The blocks are judged on all lots together:
// they share the day's stock.
struct TicketAddition {
  TicketOffer ingresso;
  QList<LotQuantity> lotes;
  // The reason typed in the forced-sale dialog, when the operator confirmed forcing a blocked sale.
  std::optional<QString> motivoOverride;
  [[nodiscard]] int total() const;
};

struct TicketAdditionResult {
  enum class Kind { Ignored, Added, Refused, NeedsForcedSale };
  Kind kind = Kind::Ignored;
  QString refusal;       // the refusal text
  QStringList itemIds;   // the new lines, one per lot
  QStringList messages;  // "{nome} × {n} adicionado", one per lot
  SaleBlocks blocks;     // what the forced-sale dialog must show
};

inline const QString kSalesClosed = QStringLiteral("Vendas encerradas para esta data.");
inline const QString kSoldOut = QStringLiteral("Estoque esgotado para este ingresso.");

// Adds one line per lot with a quantity (in the order given), each with its blank participants
// and the offer's own day. A blocked addition is refused unless the operator may force it
// (closing checked first); forcing needs the reason, and leaves a record under the ticket type
// and day. The permissions are checked again when the reason comes back.
TicketAdditionResult addTicket(SaleDraft &draft, const TicketAddition &addition,
                               const session::PermissionState &permissions, qint64 nowMs);

// A new random line id.
[[nodiscard]] QString newItemId();

}  // namespace velatto::sales
