#pragma once

#include "app/sales/addons/sale_window.h"
#include "app/sales/draft/combo_addition.h"

#include <QJsonObject>

#include <optional>

namespace velatto::sales {

// A row of `combos` with its items, as the combo list reads it.
struct ComboRecord {
  QString id;
  QString nome;
  bool ativo = true;
  bool destaque = false;
  QString tipoDesconto;  // percentual, brinde, or anything else for a fixed price
  double percentualDesconto = 0;
  std::optional<double> precoCombo;
  std::optional<double> precoOriginal;
  std::optional<int> maxPorPedido;
  std::optional<int> limiteCompra;
  DateWindow venda;    // when it may be sold
  DateWindow produto;  // for which days it is valid
  DateWindow legado;   // data_inicio and data_fim: both windows when they set nothing
  int diasAntecedenciaVenda = 0;
  std::optional<QString> horaCorteVenda;
  int quantidadeVendida = 0;
  std::optional<int> quantidadeMaxima;  // 0 reads as none
  QrMode modoQrcode = QrMode::PorPessoa;
  QList<ComboItem> itens;  // in `ordem`

  // Combos per sale: max_por_pedido, else limite_compra, else none.
  [[nodiscard]] std::optional<int> capPerSale() const {
    return maxPorPedido ? maxPorPedido : limiteCompra;
  }
  [[nodiscard]] bool hasTicketItem() const;
};

// A combo row with its embedded `combo_itens` and their ticket type, lot, lot category and add-on.
// Items come out in `ordem`. None when the row has no id.
[[nodiscard]] std::optional<ComboRecord> comboRecordFromRow(const QJsonObject &row);

// What the combo list reads: every column of the combo and of its items with the joined rows.
inline const QString kComboColumns = QStringLiteral(
    "*,combo_itens(*,tipos_ingresso(id,nome,imagem_url,tenant_id,form_config,"
    "cpf_opcional_por_idade,idade_minima_cpf,modo_coleta_participantes),"
    "lotes_ingresso(id,nome,preco),categorias_lote(id,nome,preco),"
    "adicionais(id,nome,descricao_curta,imagem_url,categoria,preco))");

}  // namespace velatto::sales
