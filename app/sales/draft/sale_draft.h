#pragma once

#include "app/sales/draft/applied_coupon.h"
#include "app/sales/promotions/promotion_result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The sale draft ("rascunho") of the sales screen: everything the operator assembles until the
// sale is written as an order. Field names are the draft's own, as stored in session storage.
namespace velatto::sales {

enum class ProductKind { None, Ingressos, Hospedagem };             // tipoProduto (null when None)
enum class LodgingMode { Hospedagem, Camping };                     // hospedagem.modalidade
enum class ChargingMode { Imediato, Link, Cotacao };                // modo
enum class DiscountMode { Somar, Substituir };                      // desconto.modo
enum class CollectionMode { Obrigatorio, Opcional, PosPagamento };  // modoColetaParticipantes
enum class QrMode { PorPessoa, Unico };                             // combo.modoQrcode

// One field of a ticket type's participant form.
struct FormField {
  QString id;
  QString tipo;  // nome, data, cpf, texto, radio
  QString label;
  bool obrigatorio = false;
  double ordem = 0;
  QJsonValue opcoes{QJsonValue::Undefined};   // choices of a radio field, kept as given
  QJsonValue mascara{QJsonValue::Undefined};  // input mask of a texto field, kept as given
  bool operator==(const FormField &) const = default;
};

struct ParticipantForm {
  QList<FormField> campos;
  bool operator==(const ParticipantForm &) const = default;
};

// Marks the lines that came from one combo addition.
struct ComboMarker {
  QString grupoId;
  QString comboId;
  QString comboNome;
  QString comboItemId;
  QrMode modoQrcode = QrMode::PorPessoa;
  int quantidadeCombos = 1;
  bool operator==(const ComboMarker &) const = default;
};

// A ticket line (element of `itens`). Lines are never merged.
struct TicketLine {
  QString itemId;
  QString tipoIngressoId;
  QString tipoIngressoNome;
  std::optional<QString> loteId;
  std::optional<QString> loteNome;
  std::optional<QString> disponibilidadeId;
  QString data;  // yyyy-MM-dd; empty when the line has no day
  int quantidade = 1;
  double precoUnitario = 0;
  double precoTotal = 0;
  std::optional<double> precoOriginal;  // the catalogue price, from the first override on
  QString tipo = QStringLiteral("dayuse");
  std::optional<ParticipantForm> formConfig;
  std::optional<int> cpfOpcionalIdadeMax;
  CollectionMode modoColetaParticipantes = CollectionMode::Obrigatorio;
  std::optional<ComboMarker> combo;
  bool operator==(const TicketLine &) const = default;
};

// One admitted person of a ticket line (element of `pessoas`).
struct Participant {
  QString itemId;
  int index = 0;
  QString nome;
  std::optional<QString> cpf;             // up to 11 digits
  std::optional<QString> dataNascimento;  // yyyy-MM-dd
  QMap<QString, QString> camposAdicionais;
  bool operator==(const Participant &) const = default;
};

// A chosen add-on (per ticket group or stand-alone).
struct AddonSelection {
  QString id;
  QString nome;
  std::optional<QString> categoria;
  std::optional<QString> categoria_nome;
  int quantidade = 0;
  double preco_unitario = 0;
  double subtotal = 0;
  std::optional<QString> disponibilidade_id;
  std::optional<QString> data_uso;
  bool operator==(const AddonSelection &) const = default;
};

// An add-on that came with a combo; its price is carried by the combo's ticket lines.
struct ComboAddonEntry {
  QString adicionalId;
  QString comboId;
  QString comboItemId;
  QString nome;
  int quantidade = 0;
  double precoUnitario = 0;
  bool isBrinde = false;
  bool operator==(const ComboAddonEntry &) const = default;
};

// One night of a stay; fields the lodging pickers add (season, ...) travel along in `outros`.
struct LodgingNight {
  QString data;
  double valor = 0;                     // after promotion
  std::optional<double> valorOriginal;  // before promotion, when one applied
  std::optional<QString> promocaoId;
  QJsonObject outros;
  bool operator==(const LodgingNight &) const = default;
};

// A lodging reservation item, built by the lodging and camping pickers. The fields read here are
// typed; every other field the pickers put in travels along untouched in `outros`.
struct LodgingItem {
  QString itemId;
  QString acomodacaoNome;
  QString planoNome;
  std::optional<QString> planoTarifarioId;
  std::optional<QString> formaPagamentoPlano;  // pix, cartao or ambos
  int numAdultos = 0;
  int numCriancas = 0;
  double valorReservaSemImposto = 0;
  double valorReservaComImposto = 0;
  std::optional<double> valorReservaComImpostoPix;
  QList<LodgingNight> diarias;
  QJsonObject outros;
  bool operator==(const LodgingItem &) const = default;
};

// The lodging promotion that was met first in the nights of the stay.
struct LodgingPromotion {
  QString id;
  QString nome;
  double desconto_total = 0;
  bool operator==(const LodgingPromotion &) const = default;
};

// Summary of the promotions embedded in the lodging nights (`resultadoPromocoesHospedagem`).
struct LodgingPromotionSummary {
  QList<LodgingNight> diarias;  // every night of every item, in order
  double total = 0;
  std::optional<LodgingPromotion> promocaoAplicada;
  bool operator==(const LodgingPromotionSummary &) const = default;
};

struct Lodging {
  std::optional<QString> checkin;
  std::optional<QString> checkout;
  QList<LodgingItem> itens;
  LodgingMode modalidade = LodgingMode::Hospedagem;
  bool operator==(const Lodging &) const = default;
};

struct ManualDiscount {
  double valor = 0;
  // Absent reads as somar.
  std::optional<DiscountMode> modo;
  [[nodiscard]] DiscountMode effectiveMode() const { return modo.value_or(DiscountMode::Somar); }
  bool operator==(const ManualDiscount &) const = default;
};

// A forced sale of a blocked ticket, kept under the group key of the ticket type and day.
struct ForcedSaleRecord {
  bool estoque = false;
  bool encerramento = false;
  QString motivo;
  bool operator==(const ForcedSaleRecord &) const = default;
};

struct SaleDraft {
  std::optional<QJsonObject> cliente;  // the customer record, kept as chosen
  ProductKind tipoProduto = ProductKind::None;
  QList<TicketLine> itens;
  QList<Participant> pessoas;
  QMap<QString, QList<AddonSelection>> adicionaisPorIngresso;  // by ticket group key
  QMap<QString, QList<ComboAddonEntry>> adicionaisCombo;       // by combo group id
  QList<AddonSelection> adicionaisAvulsos;
  Lodging hospedagem;
  ManualDiscount desconto;
  bool descontoAutoRemovido = false;
  std::optional<PromotionResult> resultadoPromocoes;
  std::optional<LodgingPromotionSummary> resultadoPromocoesHospedagem;
  std::optional<AppliedCoupon> cupomAplicado;
  QMap<QString, ForcedSaleRecord> overrides;  // by ticket group key
  std::optional<ChargingMode> modo;
  int validadeLinkHoras = 24;
  int validadeCotacaoHoras = 48;

  [[nodiscard]] bool isLodging() const { return tipoProduto == ProductKind::Hospedagem; }
  // Something to charge: a lodging item, or a ticket line or stand-alone add-on.
  [[nodiscard]] bool hasProducts() const {
    return isLodging() ? !hospedagem.itens.isEmpty()
                       : !itens.isEmpty() || !adicionaisAvulsos.isEmpty();
  }
  bool operator==(const SaleDraft &) const = default;
};

// A payment registered against the sale (entries of `pagamentos`).
struct RegisteredPayment {
  QString id;
  double valor = 0;
  QString formaPagamento;
  int parcelas = 1;
  std::optional<QString> codigoAutorizacao;
  std::optional<QString> pagadorNome;
  std::optional<QString> nsu;
  QJsonValue terminalId{QJsonValue::Undefined};  // text or number; undefined when absent
  std::optional<QString> provider;
  // A terminal charge: the provider's payment id (status and cancel go by it) and the order id
  // the charge was sent with.
  std::optional<QString> pagamentoTerminalId;
  std::optional<QString> pedidoTerminalId;
  QString status = QStringLiteral("aprovado");
  QString processadoEm;
  bool operator==(const RegisteredPayment &) const = default;
};

// Everything the sales screen saves and restores together: the draft and what sits beside it.
struct SaleScreenData {
  SaleDraft rascunho;
  QList<RegisteredPayment> pagamentos;
  QString formaBalcao = QStringLiteral("dinheiro");
  QString motivoCortesia;
  QString buscaCliente;
  bool operator==(const SaleScreenData &) const = default;
};

// The group key of a ticket type and day: "<type id>|<day>" ("<type id>|" without a day).
[[nodiscard]] inline QString ticketGroupKey(const QString &tipoIngressoId, const QString &data) {
  return tipoIngressoId + u'|' + data;
}
[[nodiscard]] inline QString ticketGroupKey(const TicketLine &line) {
  return ticketGroupKey(line.tipoIngressoId, line.data);
}

}  // namespace velatto::sales
