#pragma once

#include "app/sales/draft/sale_draft.h"

#include <QHash>
#include <QString>

#include <optional>

namespace velatto::sales {

// One item of a combo with the ticket type, lot, lot category and add-on it points to.
struct ComboItem {
  QString id;
  std::optional<QString> tipoIngressoId;
  std::optional<QString> adicionalId;
  std::optional<QString> loteId;
  std::optional<QString> categoriaLoteId;
  bool isBrinde = false;
  int quantidade = 1;
  double precoUnitario = 0;
  double ordem = 0;
  std::optional<QString> ticketTypeName;
  std::optional<ParticipantForm> ticketTypeForm;
  std::optional<int> cpfOptionalUpToAge;  // set only when the type exempts children from CPF
  CollectionMode ticketTypeCollection = CollectionMode::Obrigatorio;
  std::optional<QString> lotName;
  double lotPrice = 0;
  std::optional<QString> categoryName;
  double categoryPrice = 0;
  std::optional<QString> addonName;
  // The value of one unit the combo's price was worked out from (the day's fluctuation price or
  // the reference value); the ticket lines share the price in these proportions.
  double valor = 0;

  [[nodiscard]] bool isTicket() const { return !isBrinde && !adicionalId; }
};

// A combo as the combo list offers it on a day: its items, its price and original price, and the
// ticket types' availability rows of that day.
struct ComboOffer {
  QString comboId;
  QString comboNome;
  QrMode modoQrcode = QrMode::PorPessoa;
  QList<ComboItem> itens;
  double precoCombo = 0;
  double precoOriginal = 0;
  QHash<QString, QString> disponibilidadePorIngresso;  // ticket type id -> availability id
};

struct ComboAdditionResult {
  enum class Kind { Ignored, Added, Refused };
  Kind kind = Kind::Ignored;
  QString message;  // the success text, or the refusal
  QString grupoId;
};

inline const QString kComboNeedsDay =
    QStringLiteral("Selecione a data antes de adicionar o combo.");
inline const QString kComboWithoutTickets = QStringLiteral("Combo sem ingressos configurados.");

// Splits t combos into ticket lines that share the combo's price, with their blank participants,
// and records the combo's paid and gift add-ons (gift tickets are not added). Each ticket item
// takes its `valor` over the ticket items' value (Σ valor × quantidade), the values the price came
// from; when they add up to nothing the tickets share the price equally. The last line takes the
// rounding so that the lines add up to the combo price × t.
ComboAdditionResult addCombo(SaleDraft &draft, const ComboOffer &offer, int t,
                             const QString &selectedDay);

}  // namespace velatto::sales
