#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace velatto::sales {

// One promotion the engine applied (entries of `promocoesAplicadas`).
struct AppliedPromotion {
  QString promocaoId;
  QString promocaoNome;
  QString tipo;
  double descontoValor = 0;
  std::optional<double> descontoPercentual;
  QJsonValue mensagem_aviso;  // text or null
  std::optional<QString> detalhes;
  bool acumulavel = false;
  bool operator==(const AppliedPromotion &) const = default;
};

// A priced ticket line (entries of `itens`): the input line and what the promotions took off it.
struct PricedLine {
  QString ingressoId;
  QString ingressoNome;
  std::optional<QString> loteId;
  std::optional<QString> loteNome;
  QString data;
  int quantidade = 0;
  double preco = 0;
  std::optional<QString> comboId;
  std::optional<QString> promocaoOrigemId;
  double precoOriginal = 0;
  double descontoAplicado = 0;  // for the whole line
  double precoFinal = 0;        // per unit
  bool isBrinde = false;
  std::optional<QString> promocaoId;  // the last promotion that changed the line
  bool operator==(const PricedLine &) const = default;
};

// A free ticket a promotion gives (entries of `brindes`); return tickets are visits booked later.
struct PromotionGift {
  QString promocaoId;
  QString promocaoNome;
  QString ingressoId;
  QString ingressoNome;
  std::optional<QString> loteId;
  std::optional<QString> loteNome;
  int quantidade = 0;
  double valorEconomizado = 0;
  bool isRetorno = false;
  std::optional<QString> validoAte;  // yyyy-MM-dd, return tickets only
  bool operator==(const PromotionGift &) const = default;
};

// The part of an add-on's price the promotions took off, rounded to cents.
struct AddonDiscount {
  QString adicionalId;
  double desconto = 0;
  bool operator==(const AddonDiscount &) const = default;
};

// The promotion engine's result for the ticket lines (`resultadoPromocoes`). `outros` keeps any
// other field of a saved result, untouched.
struct PromotionResult {
  double subtotalOriginal = 0;
  double descontoTotal = 0;
  double total = 0;
  QList<AppliedPromotion> promocoesAplicadas;
  QList<PricedLine> itens;
  QList<PromotionGift> brindes;
  std::optional<QList<AddonDiscount>> adicionaisComDesconto;  // absent with no input line
  QJsonObject outros;
  bool operator==(const PromotionResult &) const = default;
};

}  // namespace velatto::sales
