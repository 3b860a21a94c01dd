#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A promotion as the engine applies it: the row of the active-promotion lookup, its product scope
// and the rule list of its type, all as the backend gave them. Numbers the backend may leave out
// are optional; the engine decides what an absent one means.
namespace velatto::sales {

struct ProductScopeRow {
  std::optional<QString> tipoIngressoId;
  std::optional<QString> comboId;
  std::optional<QString> loteId;
  bool operator==(const ProductScopeRow &) const = default;
};

struct TierRule {
  std::optional<double> quantidadeMin;
  std::optional<double> descontoPercentual;
  std::optional<double> descontoFixo;
  bool operator==(const TierRule &) const = default;
};

struct EarlyPurchaseRule {
  QString modo;  // dias (also when absent) or periodo_uso
  std::optional<double> diasAntecedenciaMin;
  std::optional<double> diasAntecedenciaMax;
  QString periodoInicio;
  QString periodoFim;
  std::optional<double> maximoDisponivel;
  double vendasRealizadas = 0;
  std::optional<double> descontoPercentual;
  std::optional<double> descontoFixo;
  bool operator==(const EarlyPurchaseRule &) const = default;
};

// Rules of FIXED_DISCOUNT and FIXED_DATE.
struct FixedDiscountRule {
  std::optional<double> quantidadeMin;
  std::optional<double> valorMin;
  std::optional<double> descontoPercentual;
  std::optional<double> descontoFixo;
  bool operator==(const FixedDiscountRule &) const = default;
};

// Rules of BUY_N_GET_M and RETURN_TICKET.
struct BuyNGetRule {
  std::optional<QString> id;
  std::optional<QString> comboCompraId;
  std::optional<QString> produtoCompraId;
  std::optional<QString> loteCompraId;
  std::optional<QString> categoriaCompraId;
  std::optional<double> quantidadeCompra;
  std::optional<double> precoCompra;
  std::optional<QString> produtoGratisId;
  QString produtoGratisNome;
  std::optional<QString> loteGratisId;
  std::optional<QString> categoriaGratisId;
  std::optional<double> quantidadeGratis;
  std::optional<double> precoProdutoGratis;
  bool operator==(const BuyNGetRule &) const = default;
};

struct ReturnConfig {
  QList<int> compraDiasSemana;  // 0 = Sunday
  QString validadeBase;         // data_fixa, data_uso or other
  std::optional<QString> validadeDataFixa;
  std::optional<double> validadeDias;
  bool operator==(const ReturnConfig &) const = default;
};

struct CategoryPairRule {
  std::optional<double> descontoPercentual;
  std::optional<double> quantidadeMin;
  QStringList categoriasElegiveis;
  bool descontoNoMaisBarato = true;
  bool operator==(const CategoryPairRule &) const = default;
};

struct DayLimit {
  QString data;
  double vendidos = 0;
  double maximo = 0;
  bool operator==(const DayLimit &) const = default;
};

struct FixedRateRule {
  QString loteId;
  std::optional<QString> categoriaLoteId;  // the category of `loteId`, filled by the loader
  std::optional<double> precoFixo;
  std::optional<double> maximoDisponivel;
  double vendasRealizadas = 0;
  std::optional<QList<DayLimit>> limitesData;
  std::optional<QJsonObject> precosPorDiaSemana;  // "0" (Sunday) .. "6" -> price
  bool operator==(const FixedRateRule &) const = default;
};

struct Promotion {
  QString id;
  QString tipoId;
  QString tipoNome;
  QString nome;
  double prioridade = 0;
  bool acumulavel = false;
  bool aplicacaoAutomatica = false;
  bool aplicarEmAdicionais = false;
  std::optional<QStringList> adicionaisElegiveis;  // none: every add-on
  std::optional<QString> dataEspecifica;
  QJsonValue mensagemAviso;  // text or null
  std::optional<double> limiteCompra;

  QList<ProductScopeRow> produtos;
  QList<TierRule> tiers;
  QList<EarlyPurchaseRule> earlyPurchase;
  QList<FixedDiscountRule> fixedDiscount;
  QList<BuyNGetRule> buyNGetM;
  std::optional<ReturnConfig> retornoConfig;
  QList<CategoryPairRule> categoryPair;
  QList<FixedRateRule> tarifaFixa;
  bool operator==(const Promotion &) const = default;
};

// What the engine knows of a lot, read from `lotes_ingresso` and its lot category.
struct LotFacts {
  std::optional<QString> tipoIngressoId;
  std::optional<QString> nome;
  std::optional<double> preco;
  std::optional<QString> tipoPublico;  // the lot's own audience
  std::optional<QString> categoriaLoteId;
  std::optional<QString> categoriaNome;
  std::optional<QString> categoriaTipoPublico;
  // The audience of the lot: its category's, else its own.
  [[nodiscard]] std::optional<QString> audience() const {
    return categoriaTipoPublico ? categoriaTipoPublico : tipoPublico;
  }
  bool operator==(const LotFacts &) const = default;
};

// A lot of a ticket type, listed when lines carry no lot (audience by price).
struct TypeLot {
  QString id;
  QString tipoIngressoId;
  std::optional<double> preco;
  std::optional<QString> tipoPublico;
  std::optional<QString> nome;
};

// The lot offered as a gift of another category on a day.
struct GiftLot {
  QString id;
  std::optional<double> preco;
};

// Everything about lots the evaluations need, read before they run so they never wait.
struct LotDirectory {
  QHash<QString, LotFacts> lots;  // by lot id; a lot not found has empty facts
  // Lots of ticket types by type id, for audiences of lines without a lot; absent when unread.
  std::optional<QHash<QString, QList<TypeLot>>> lotsByType;
  bool lotsByTypeFailed = false;
  bool lotsFailed = false;
  // Gift lots by giftLotKey(); a key read that found no lot maps to none.
  QHash<QString, std::optional<GiftLot>> giftLots;

  [[nodiscard]] static QString giftLotKey(const QString &tipoIngressoId,
                                          const QString &categoriaLoteId, const QString &day) {
    return tipoIngressoId + u'|' + categoriaLoteId + u'|' + day;
  }
  [[nodiscard]] std::optional<QString> categoryOf(const std::optional<QString> &loteId) const {
    if (!loteId) return std::nullopt;
    const auto it = lots.constFind(*loteId);
    return it == lots.cend() ? std::nullopt : it->categoriaLoteId;
  }
};

// Reading the backend's rows into the model (unknown fields ignored, wrong types as absent).
[[nodiscard]] Promotion promotionFromLookupRow(const QJsonObject &row);
[[nodiscard]] ProductScopeRow productScopeFromRow(const QJsonObject &row);
[[nodiscard]] TierRule tierFromRow(const QJsonObject &row);
[[nodiscard]] EarlyPurchaseRule earlyPurchaseFromRow(const QJsonObject &row);
[[nodiscard]] FixedDiscountRule fixedDiscountFromRow(const QJsonObject &row);
[[nodiscard]] BuyNGetRule buyNGetFromRow(const QJsonObject &row);
[[nodiscard]] ReturnConfig returnConfigFromRow(const QJsonObject &row);
[[nodiscard]] CategoryPairRule categoryPairFromRow(const QJsonObject &row);
[[nodiscard]] FixedRateRule fixedRateFromRow(const QJsonObject &row);
[[nodiscard]] LotFacts lotFactsFromRow(const QJsonObject &row);

}  // namespace velatto::sales
