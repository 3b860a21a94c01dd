/*
 * Turns the backend's JSON rows into the promotion model, with one function per row kind, each
 * reading its fields through four local readers. The readers never fail: a field of the wrong JSON
 * type reads as absent, so every builder returns a value and leaves it to the engine to decide
 * what an absent number means. Where a builder supplies a default, it picks it per field, so the
 * same missing key can become empty text, zero, false or true depending on the builder.
 */
#include "app/sales/promotions/promotion_rules.h"

namespace velatto::sales {

namespace {

// Numbers may come as JSON numbers or as numeric text (PostgreSQL numerics in some clients).
std::optional<double> number(const QJsonObject &row, const char *key) {
  const QJsonValue value = row.value(QLatin1String(key));
  if (value.isDouble()) return value.toDouble();
  if (value.isString()) {
    bool ok = false;
    const double parsed = value.toString().toDouble(&ok);
    if (ok) return parsed;
  }
  return std::nullopt;
}

// Only a JSON string counts; an id sent as a number reads as absent and is not converted.
std::optional<QString> text(const QJsonObject &row, const char *key) {
  const QJsonValue value = row.value(QLatin1String(key));
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

// Anything but a real bool, including the text "true" or the number 1, gives the fallback.
bool flag(const QJsonObject &row, const char *key, bool fallback) {
  const QJsonValue value = row.value(QLatin1String(key));
  return value.isBool() ? value.toBool() : fallback;
}

// An absent or non-array field gives no list, while an array gives a list even when it is empty;
// entries that are not strings are skipped, so [1, "a"] yields just "a".
std::optional<QStringList> textList(const QJsonObject &row, const char *key) {
  const QJsonValue value = row.value(QLatin1String(key));
  if (!value.isArray()) return std::nullopt;
  QStringList list;
  for (const auto &entry : value.toArray()) {
    if (entry.isString()) list.append(entry.toString());
  }
  return list;
}

}  // namespace

Promotion promotionFromLookupRow(const QJsonObject &row) {
  Promotion promotion;
  promotion.id = text(row, "promocao_id").value_or(QString());
  promotion.tipoId = text(row, "tipo_id").value_or(QString());
  promotion.tipoNome = text(row, "tipo_nome").value_or(QString());
  promotion.nome = text(row, "nome").value_or(QString());
  // Missing text fields become empty strings rather than absent, and a missing priority becomes 0.
  promotion.prioridade = number(row, "prioridade").value_or(0);
  // Only an explicit true stacks or applies by itself.
  promotion.acumulavel = flag(row, "acumulavel", false);
  promotion.aplicacaoAutomatica = flag(row, "aplicacao_automatica", false);
  promotion.aplicarEmAdicionais = flag(row, "aplicar_em_adicionais", false);
  promotion.adicionaisElegiveis = textList(row, "adicionais_elegiveis");
  // Only the first ten characters are kept, so a timestamp text is cut down to its yyyy-MM-dd
  // part.
  if (const auto day = text(row, "data_especifica")) promotion.dataEspecifica = day->left(10);
  const QJsonValue warning = row.value(QLatin1String("mensagem_aviso"));
  // Anything other than text, including an absent key, is stored as JSON null, so the field is
  // always text or null.
  promotion.mensagemAviso = warning.isString() ? warning : QJsonValue(QJsonValue::Null);
  promotion.limiteCompra = number(row, "limite_compra");
  return promotion;
}

ProductScopeRow productScopeFromRow(const QJsonObject &row) {
  return ProductScopeRow{text(row, "tipo_ingresso_id"), text(row, "combo_id"),
                         text(row, "lote_id")};
}

TierRule tierFromRow(const QJsonObject &row) {
  return TierRule{number(row, "quantidade_min"), number(row, "desconto_percentual"),
                  number(row, "desconto_fixo")};
}

EarlyPurchaseRule earlyPurchaseFromRow(const QJsonObject &row) {
  EarlyPurchaseRule rule;
  // The mode is dias when absent or not text; sales made default to 0, while an unsent maximum
  // stays absent.
  rule.modo = text(row, "modo").value_or(QStringLiteral("dias"));
  rule.diasAntecedenciaMin = number(row, "dias_antecedencia_min");
  rule.diasAntecedenciaMax = number(row, "dias_antecedencia_max");
  rule.periodoInicio = text(row, "periodo_inicio").value_or(QString());
  rule.periodoFim = text(row, "periodo_fim").value_or(QString());
  rule.maximoDisponivel = number(row, "maximo_disponivel");
  rule.vendasRealizadas = number(row, "vendas_realizadas").value_or(0);
  rule.descontoPercentual = number(row, "desconto_percentual");
  rule.descontoFixo = number(row, "desconto_fixo");
  return rule;
}

FixedDiscountRule fixedDiscountFromRow(const QJsonObject &row) {
  return FixedDiscountRule{number(row, "quantidade_min"), number(row, "valor_min"),
                           number(row, "desconto_percentual"), number(row, "desconto_fixo")};
}

BuyNGetRule buyNGetFromRow(const QJsonObject &row) {
  BuyNGetRule rule;
  rule.id = text(row, "id");
  rule.comboCompraId = text(row, "combo_compra_id");
  rule.produtoCompraId = text(row, "produto_compra_id");
  rule.loteCompraId = text(row, "lote_compra_id");
  rule.categoriaCompraId = text(row, "categoria_compra_id");
  rule.quantidadeCompra = number(row, "quantidade_compra");
  rule.precoCompra = number(row, "preco_compra");
  rule.produtoGratisId = text(row, "produto_gratis_id");
  rule.produtoGratisNome = text(row, "produto_gratis_nome").value_or(QString());
  rule.loteGratisId = text(row, "lote_gratis_id");
  rule.categoriaGratisId = text(row, "categoria_gratis_id");
  rule.quantidadeGratis = number(row, "quantidade_gratis");
  rule.precoProdutoGratis = number(row, "preco_produto_gratis");
  return rule;
}

ReturnConfig returnConfigFromRow(const QJsonObject &row) {
  ReturnConfig config;
  // A field that is not an array reads as an empty one, and weekday entries that are not numbers
  // are skipped.
  for (const auto &day : row.value(QLatin1String("compra_dias_semana")).toArray()) {
    if (day.isDouble()) config.compraDiasSemana.append(day.toInt());
  }
  config.validadeBase = text(row, "validade_base").value_or(QString());
  if (const auto day = text(row, "validade_data_fixa")) config.validadeDataFixa = day->left(10);
  config.validadeDias = number(row, "validade_dias");
  return config;
}

CategoryPairRule categoryPairFromRow(const QJsonObject &row) {
  CategoryPairRule rule;
  rule.descontoPercentual = number(row, "desconto_percentual");
  rule.quantidadeMin = number(row, "quantidade_min");
  rule.categoriasElegiveis = textList(row, "categorias_elegiveis").value_or(QStringList());
  // Unlike the other flags, this one defaults to true, so only an explicit false turns it off.
  rule.descontoNoMaisBarato = flag(row, "desconto_no_mais_barato", true);
  return rule;
}

FixedRateRule fixedRateFromRow(const QJsonObject &row) {
  FixedRateRule rule;
  rule.loteId = text(row, "lote_id").value_or(QString());
  rule.precoFixo = number(row, "preco_fixo");
  rule.maximoDisponivel = number(row, "maximo_disponivel");
  rule.vendasRealizadas = number(row, "vendas_realizadas").value_or(0);
  const QJsonValue limits = row.value(QLatin1String("limites_data"));
  // Absent or non-array limits leave the list absent, while an empty array gives an empty list. An
  // entry that is not an object reads as an empty one and yields a limit with an empty day and
  // zero sold and maximum.
  if (limits.isArray()) {
    QList<DayLimit> list;
    for (const auto &entry : limits.toArray()) {
      const QJsonObject limit = entry.toObject();
      list.append(DayLimit{text(limit, "data").value_or(QString()).left(10),
                           number(limit, "vendidos").value_or(0),
                           number(limit, "maximo").value_or(0)});
    }
    rule.limitesData = list;
  }
  const QJsonValue prices = row.value(QLatin1String("precos_por_dia_semana"));
  // The weekday price map is kept as the raw JSON object, with its keys and values unparsed.
  if (prices.isObject()) rule.precosPorDiaSemana = prices.toObject();
  return rule;
}

LotFacts lotFactsFromRow(const QJsonObject &row) {
  LotFacts facts;
  facts.tipoIngressoId = text(row, "tipo_ingresso_id");
  facts.nome = text(row, "nome");
  facts.preco = number(row, "preco");
  facts.tipoPublico = text(row, "tipo_publico");
  facts.categoriaLoteId = text(row, "categoria_lote_id");
  // A missing or non-object category reads as an empty object, which leaves both category fields
  // absent, so audience() falls back to the lot's own.
  const QJsonObject category = row.value(QLatin1String("categorias_lote")).toObject();
  facts.categoriaNome = text(category, "nome");
  facts.categoriaTipoPublico = text(category, "tipo_publico");
  return facts;
}

}  // namespace velatto::sales
