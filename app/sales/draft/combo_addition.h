#pragma once

#include "app/sales/draft/sale_draft.h"

#include <QHash>
#include <QString>

#include <optional>

namespace velatto::sales {

// One item of a combo with the ticket type, lot and add-on it points to.
struct ComboItem {
  QString id;
  std::optional<QString> tipoIngressoId;
  std::optional<QString> adicionalId;
  std::optional<QString> loteId;
  bool isBrinde = false;
  int quantidade = 1;
  double precoUnitario = 0;
  std::optional<QString> ticketTypeName;
  std::optional<ParticipantForm> ticketTypeForm;
  std::optional<int> cpfOptionalUpToAge;  // set only when the type exempts children from CPF
  CollectionMode ticketTypeCollection = CollectionMode::Obrigatorio;
  std::optional<QString> lotName;
  std::optional<QString> addonName;
};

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

// Splits t combos into ticket lines that share the combo's price (each item's share of the items'
// value, the last line taking the rounding so the lines add up to the combo price × t), with their
// blank participants, and records the combo's paid and gift add-ons. Gift tickets are not added.
ComboAdditionResult addCombo(SaleDraft &draft, const ComboOffer &offer, int t,
                             const QString &selectedDay);

}  // namespace velatto::sales
