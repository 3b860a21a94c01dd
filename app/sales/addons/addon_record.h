#pragma once

#include "app/sales/addons/price_bands.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velatto::sales {

// How the quantity of an add-on follows the tickets it goes with.
enum class QuantityRule { PorPessoa, PorIngresso, PorPedido, Livre };

// An add-on as an add-on list offers it on a day.
struct Addon {
  QString id;
  QString nome;
  std::optional<QString> descricaoCurta;
  std::optional<QString> imagemUrl;
  QString categoria;  // alimentacao, infraestrutura, experiencia, conveniencia, pacotes
  double preco = 0;
  std::optional<double> precoEspecial;  // wins over `preco` when set
  std::optional<PriceBands> faixas;
  QuantityRule regra = QuantityRule::Livre;
  int quantidadeMaxima = 0;  // per sale; 0 for none
  bool obrigatorio = false;
  bool controlaEstoque = false;
  // The day's stock left; none when the add-on's stock is not counted.
  std::optional<int> estoque;
  std::optional<QString> disponibilidadeId;
  bool destaque = false;
  std::optional<QString> destaqueTexto;
  double ordem = 0;

  [[nodiscard]] bool banded() const { return faixas.has_value(); }
  // Stock is counted and none is left.
  [[nodiscard]] bool soldOut() const { return controlaEstoque && estoque && *estoque <= 0; }
  bool operator==(const Addon &) const = default;
};

// The stock figure meaning "not counted" in lists built by the program: what a rule's maximum
// and a card show for an add-on without stock control.
inline constexpr int kUnlimitedStock = 999'999;

[[nodiscard]] QuantityRule quantityRuleFromName(const QString &name);  // unknown: livre

// A row of get_adicionais_por_ingresso. Its `estoque_disponivel` is null when the add-on's stock
// is not counted and the day's stock (0 or less when sold out) when it is.
[[nodiscard]] Addon addonFromTicketRow(const QJsonObject &row);

// A row of `adicionais` with its `adicional_disponibilidade` rows, as the stand-alone list reads
// it: none unless it is visible on `day` (within its dates, on its weekdays or listed days, and,
// when its stock is counted, with stock left on the day). A stand-alone add-on is never mandatory
// and has no special price.
[[nodiscard]] std::optional<Addon> standaloneAddon(const QJsonObject &row, const QString &day);

// What the stand-alone list reads.
inline const QString kStandaloneColumns = QStringLiteral(
    "id,nome,descricao,descricao_curta,imagem_url,categoria,preco,regra_quantidade,"
    "quantidade_minima,quantidade_maxima,obrigatorio,controla_estoque,destaque,destaque_texto,"
    "destaque_cor,ordem,data_inicio,data_fim,dias_semana_visivel,datas_visivel,"
    "codigo_integracao,precos_faixa,adicional_disponibilidade(id,data,ativo,estoque_disponivel)");

// Highlighted first, then by `ordem`.
void sortAddons(QList<Addon> &addons);

}  // namespace velatto::sales
