#pragma once

#include "app/sales/sale_draft.h"
#include "app/sales/sale_draft_json.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the ticket and combo pickers hand to the cart: plain values, read from the page's JSON.
namespace velatto::sales {

// A ticket type's availability on the selected day, as the ticket picker offers it.
struct TicketOffer {
  QString id;
  QString nome;
  std::optional<QString> tipo;
  std::optional<QString> disponibilidadeId;
  double estoqueDisponivel = 0;
  std::optional<QString> vendaEncerraEm;  // ISO instant after which sales for the day close
  std::optional<ParticipantForm> formConfig;
  std::optional<int> cpfOpcionalIdadeMax;
  CollectionMode modoColetaParticipantes = CollectionMode::Obrigatorio;
};

struct LotOffer {
  std::optional<QString> id;
  std::optional<QString> nome;
  double preco = 0;
};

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

// {id, nome, tipo, disponibilidadeId, estoqueDisponivel, vendaEncerraEm, formConfig,
//  cpfOpcionalIdadeMax, modoColetaParticipantes}
[[nodiscard]] Parsed<TicketOffer> ticketOfferFromJson(const QJsonObject &object);
// {id, nome, preco}
[[nodiscard]] Parsed<LotOffer> lotOfferFromJson(const QJsonObject &object);
// {combo: {id, nome, modo_qrcode, combo_itens: [{id, tipo_ingresso_id, adicional_id, is_brinde,
//  lote_id, quantidade, preco_unitario, tipos_ingresso, lotes_ingresso, adicionais}]},
//  precoCombo, precoOriginal, disponibilidadePorIngresso}
[[nodiscard]] Parsed<ComboOffer> comboOfferFromJson(const QJsonObject &object);

}  // namespace velatto::sales
