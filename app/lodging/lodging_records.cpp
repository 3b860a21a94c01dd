/*
 * Turns database rows delivered as JSON objects into the lodging record types, and holds the date,
 * weekday and number readers they share. Each row reader goes through lenient helpers that turn
 * missing or wrong-typed values into empty text, 0, false, an invalid date or none instead of
 * failing, so a malformed row still yields a record. dailyPromotionFromRow is the only reader that
 * can refuse a row, when its type is not the daily-discount one. LodgingData lookups and
 * Stay::nightDays are the queries the rates code runs on the loaded records.
 */
#include "app/lodging/lodging_records.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace velatto::lodging {

namespace {

// Any non-string value, including a number, gives an empty string.
QString textOf(const QJsonObject &row, QLatin1StringView key) {
  const QJsonValue value = row.value(key);
  return value.isString() ? value.toString() : QString();
}

// An empty string reads as absent, so optional ids and names are either absent or non-empty; a
// rate with temporada_id "" is seasonless.
std::optional<QString> optionalText(const QJsonObject &row, QLatin1StringView key) {
  const QJsonValue value = row.value(key);
  if (!value.isString() || value.toString().isEmpty()) return std::nullopt;
  return value.toString();
}

// Numeric strings count too; the cast truncates toward zero, e.g. 2.9 gives 2. The fallback
// applies only when no number can be read.
int intOf(const QJsonObject &row, QLatin1StringView key, int fallback = 0) {
  const auto number = optionalNumber(row.value(key));
  return number ? static_cast<int>(*number) : fallback;
}

std::optional<int> optionalInt(const QJsonObject &row, QLatin1StringView key) {
  const auto number = optionalNumber(row.value(key));
  if (!number) return std::nullopt;
  return static_cast<int>(*number);
}

// Only a JSON boolean counts; the string "true" or the number 1 gives the fallback.
bool flagOf(const QJsonObject &row, QLatin1StringView key, bool fallback = false) {
  const QJsonValue value = row.value(key);
  return value.isBool() ? value.toBool() : fallback;
}

}  // namespace

// Qt numbers Monday 1 to Sunday 7; the modulo turns Sunday into 0, so weekdays run 0 for Sunday to
// 6 for Saturday, the numbering weekday lists are compared with.
int weekdayOf(const QDate &day) {
  return day.dayOfWeek() % 7;
}

QDate dayOf(const QJsonValue &value) {
  if (!value.isString()) return {};
  const QString text = value.toString().trimmed();
  // A ten-character text is read as a plain date; any other text without a 'T' or a space is
  // refused.
  if (text.size() == 10) return QDate::fromString(text, Qt::ISODate);
  if (!text.contains(u'T') && !text.contains(u' ')) return {};
  QString iso = text;
  iso.replace(u' ', u'T');
  // Postgres writes offsets as "+00"; Qt reads "+00:00".
  static const QRegularExpression shortOffset(QStringLiteral("([+-]\\d{2})$"));
  // A two-digit offset at the very end gains ":00"; an offset that already has minutes ends in
  // ":mm" and does not match.
  iso.replace(shortOffset, QStringLiteral("\\1:00"));
  // An instant with an offset is turned into the machine's local time before taking the date, so
  // it can land on a day other than the one written.
  const QDateTime instant = QDateTime::fromString(iso, Qt::ISODateWithMs);
  // An unreadable timestamp falls back to its first ten characters read as a date.
  if (!instant.isValid()) return QDate::fromString(text.left(10), Qt::ISODate);
  // Without an offset the text is already local.
  return instant.timeSpec() == Qt::LocalTime ? instant.date() : instant.toLocalTime().date();
}

// A non-array value gives none; an array gives a list, with non-numeric entries dropped, so it can
// end up empty. Season::covers treats an empty list as every day, while byWeekday in the rates
// code never matches it.
Weekdays weekdaysOf(const QJsonValue &value) {
  if (!value.isArray()) return std::nullopt;
  QList<int> days;
  for (const auto &day : value.toArray()) {
    if (const auto number = optionalNumber(day)) days.append(static_cast<int>(*number));
  }
  return days;
}

// None lists no weekday at all.
bool listsWeekday(const Weekdays &weekdays, int weekday) {
  return weekdays && weekdays->contains(weekday);
}

double numberOf(const QJsonValue &value, double fallback) {
  return optionalNumber(value).value_or(fallback);
}

// Strings are trimmed and parsed; booleans, null, arrays and objects give none.
std::optional<double> optionalNumber(const QJsonValue &value) {
  if (value.isDouble()) return value.toDouble();
  if (value.isString()) {
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (ok) return number;
  }
  return std::nullopt;
}

AccommodationType accommodationTypeFromRow(const QJsonObject &row) {
  AccommodationType type;
  type.id = textOf(row, QLatin1StringView("id"));
  type.nome = textOf(row, QLatin1StringView("nome"));
  // A missing or empty modalidade falls back to kHospedagem, as for plans and seasons.
  type.modalidade = optionalText(row, QLatin1StringView("modalidade")).value_or(kHospedagem);
  type.ordem = intOf(row, QLatin1StringView("ordem"));
  type.maxAdultos = intOf(row, QLatin1StringView("max_adultos"));
  type.maxCriancas = intOf(row, QLatin1StringView("max_criancas"));
  // Kept optional rather than 0: an absent unit count later means one unit in unitsLeft but none
  // in the BAR occupancy total.
  type.maxOcupacaoTotal = optionalInt(row, QLatin1StringView("max_ocupacao_total"));
  type.quantidadeUnidades = optionalInt(row, QLatin1StringView("quantidade_unidades"));
  type.tipoCama = textOf(row, QLatin1StringView("tipo_cama"));
  type.tamanhoM2 = optionalNumber(row.value(QLatin1StringView("tamanho_m2")));
  type.basePreco = textOf(row, QLatin1StringView("base_preco"));
  type.capacidadeEm = textOf(row, QLatin1StringView("capacidade_em"));
  type.aceitaVeiculo = flagOf(row, QLatin1StringView("aceita_veiculo"));
  type.temEnergia = flagOf(row, QLatin1StringView("tem_energia"));
  type.petFriendly = flagOf(row, QLatin1StringView("pet_friendly"));
  return type;
}

RatePlan ratePlanFromRow(const QJsonObject &row) {
  RatePlan plan;
  plan.id = textOf(row, QLatin1StringView("id"));
  plan.nome = textOf(row, QLatin1StringView("nome"));
  plan.ordem = intOf(row, QLatin1StringView("ordem"));
  plan.modalidade = optionalText(row, QLatin1StringView("modalidade")).value_or(kHospedagem);
  // A missing or empty payment form reads as "ambos".
  plan.formaPagamento =
      optionalText(row, QLatin1StringView("forma_pagamento")).value_or(QStringLiteral("ambos"));
  plan.taxaImpostoPercentual = numberOf(row.value(QLatin1StringView("taxa_imposto_percentual")));
  plan.descontoPixAtivo = flagOf(row, QLatin1StringView("desconto_pix_ativo"));
  plan.descontoPixPercentual = numberOf(row.value(QLatin1StringView("desconto_pix_percentual")));
  plan.criancasGratisQtd = intOf(row, QLatin1StringView("criancas_gratis_qtd"));
  plan.criancasGratisIdadeMax = intOf(row, QLatin1StringView("criancas_gratis_idade_max"));
  return plan;
}

Rate rateFromRow(const QJsonObject &row) {
  Rate rate;
  rate.planoTarifarioId = textOf(row, QLatin1StringView("plano_tarifario_id"));
  rate.acomodacaoId = textOf(row, QLatin1StringView("acomodacao_id"));
  rate.temporadaId = optionalText(row, QLatin1StringView("temporada_id"));
  rate.diasSemana = weekdaysOf(row.value(QLatin1StringView("dias_semana")));
  // A non-object valores_pessoas becomes an empty object, so every person count misses and the
  // rate prices at 0.
  rate.valoresPessoas = row.value(QLatin1StringView("valores_pessoas")).toObject();
  rate.diariaMinima = intOf(row, QLatin1StringView("diaria_minima"));
  return rate;
}

// Both bounds are required and inclusive; an absent or empty weekday list means every weekday in
// range.
bool Season::covers(const QDate &night) const {
  if (!dataInicio.isValid() || !dataFim.isValid()) return false;
  if (night < dataInicio || night > dataFim) return false;
  return !diasSemana || diasSemana->isEmpty() || diasSemana->contains(weekdayOf(night));
}

Season seasonFromRow(const QJsonObject &row) {
  Season season;
  season.id = textOf(row, QLatin1StringView("id"));
  season.nome = textOf(row, QLatin1StringView("nome"));
  season.dataInicio = dayOf(row.value(QLatin1StringView("data_inicio")));
  season.dataFim = dayOf(row.value(QLatin1StringView("data_fim")));
  season.diasSemana = weekdaysOf(row.value(QLatin1StringView("dias_semana")));
  season.prioridade = intOf(row, QLatin1StringView("prioridade"));
  // Non-string and empty entries are dropped; an empty result leaves the season allowing every
  // plan.
  for (const auto &plan : row.value(QLatin1StringView("planos_permitidos")).toArray()) {
    if (plan.isString() && !plan.toString().isEmpty())
      season.planosPermitidos.append(plan.toString());
  }
  season.acrescimoPercentual = numberOf(row.value(QLatin1StringView("acrescimo_percentual")));
  season.modalidade = optionalText(row, QLatin1StringView("modalidade")).value_or(kHospedagem);
  return season;
}

BarConfig barConfigFromRow(const QJsonObject &row) {
  return BarConfig{textOf(row, QLatin1StringView("id")),
                   textOf(row, QLatin1StringView("plano_tarifario_id"))};
}

BarLevel barLevelFromRow(const QJsonObject &row) {
  return BarLevel{textOf(row, QLatin1StringView("id")),
                  textOf(row, QLatin1StringView("bar_config_id")),
                  textOf(row, QLatin1StringView("nome")), intOf(row, QLatin1StringView("ordem")),
                  textOf(row, QLatin1StringView("cor"))};
}

SeasonBar seasonBarFromRow(const QJsonObject &row) {
  return SeasonBar{textOf(row, QLatin1StringView("id")),
                   textOf(row, QLatin1StringView("temporada_id")),
                   textOf(row, QLatin1StringView("bar_config_id")),
                   textOf(row, QLatin1StringView("bar_inicial_id"))};
}

BarProgression barProgressionFromRow(const QJsonObject &row) {
  BarProgression progression;
  progression.temporadaBarId = textOf(row, QLatin1StringView("temporada_bar_id"));
  progression.barOrigemId = textOf(row, QLatin1StringView("bar_origem_id"));
  progression.barDestinoId = textOf(row, QLatin1StringView("bar_destino_id"));
  progression.triggerQuantidade = optionalInt(row, QLatin1StringView("trigger_quantidade"));
  progression.triggerDiasAntecedencia =
      optionalInt(row, QLatin1StringView("trigger_dias_antecedencia"));
  // Read as a number rather than truncated like the other triggers, so a fractional percent
  // threshold is kept.
  progression.triggerOcupacaoPercentual =
      optionalNumber(row.value(QLatin1StringView("trigger_ocupacao_percentual")));
  return progression;
}

BarRate barRateFromRow(const QJsonObject &row) {
  return BarRate{textOf(row, QLatin1StringView("bar_nivel_id")),
                 textOf(row, QLatin1StringView("acomodacao_id")),
                 weekdaysOf(row.value(QLatin1StringView("dias_semana"))),
                 row.value(QLatin1StringView("valores_pessoas")).toObject()};
}

SaleWindow saleWindowFromRow(const QJsonObject &row) {
  // An empty or missing acomodacao_id gives a window that applies to types without windows of
  // their own.
  return SaleWindow{optionalText(row, QLatin1StringView("acomodacao_id")),
                    dayOf(row.value(QLatin1StringView("data_inicio"))),
                    dayOf(row.value(QLatin1StringView("data_fim")))};
}

std::optional<DailyPromotion> dailyPromotionFromRow(const QJsonObject &row) {
  // The type name comes from the embedded promocao_tipo object when present, else from a flat
  // tipo_nome column; rows of any other type return none.
  const QJsonValue type = row.value(QLatin1StringView("promocao_tipo"));
  const QString typeName = type.isObject()
                               ? type.toObject().value(QLatin1StringView("nome")).toString()
                               : textOf(row, QLatin1StringView("tipo_nome"));
  if (typeName != kDailyDiscountType) return std::nullopt;
  DailyPromotion promotion;
  promotion.id = textOf(row, QLatin1StringView("id"));
  promotion.nome = textOf(row, QLatin1StringView("nome"));
  promotion.prioridade = intOf(row, QLatin1StringView("prioridade"));
  promotion.vendaInicio = dayOf(row.value(QLatin1StringView("venda_inicio")));
  promotion.vendaFim = dayOf(row.value(QLatin1StringView("venda_fim")));
  promotion.produtoInicio = dayOf(row.value(QLatin1StringView("produto_inicio")));
  promotion.produtoFim = dayOf(row.value(QLatin1StringView("produto_fim")));
  // data_especifica becomes the anchor night that the rates code requires inside a stay.
  promotion.noiteAncora = dayOf(row.value(QLatin1StringView("data_especifica")));
  promotion.apenasPix = flagOf(row, QLatin1StringView("hospedagem_apenas_pix"));
  promotion.promoCriancasGratisQtd = intOf(row, QLatin1StringView("promo_criancas_gratis_qtd"));
  promotion.promoCriancasGratisIdadeMax =
      intOf(row, QLatin1StringView("promo_criancas_gratis_idade_max"));
  for (const auto &value :
       row.value(QLatin1StringView("promocao_hospedagem_diaria_desconto")).toArray()) {
    const QJsonObject tier = value.toObject();
    // A tier without numero_diaria_min starts at night 1; its maximum stays absent when not given.
    promotion.tiers.append(PromotionTier{intOf(tier, QLatin1StringView("numero_diaria_min"), 1),
                                         optionalInt(tier, QLatin1StringView("numero_diaria_max")),
                                         numberOf(tier.value("desconto_percentual"))});
  }
  // "The first tier that holds" must not depend on the order the embed arrives in.
  std::ranges::stable_sort(promotion.tiers, {}, &PromotionTier::numeroDiariaMin);
  // A scope without a plan id, or with an empty one, covers every plan of the type.
  for (const auto &value : row.value(QLatin1StringView("promocao_acomodacoes")).toArray()) {
    const QJsonObject scope = value.toObject();
    promotion.escopo.append(
        PromotionScope{textOf(scope, QLatin1StringView("acomodacao_id")),
                       optionalText(scope, QLatin1StringView("plano_tarifario_id"))});
  }
  return promotion;
}

// The first type with the id; the pointer points into `types` and only holds while that list is
// unchanged.
const AccommodationType *LodgingData::type(const QString &id) const {
  const auto it = std::ranges::find(types, id, &AccommodationType::id);
  return it == types.end() ? nullptr : &*it;
}

const RatePlan *LodgingData::plan(const QString &id) const {
  const auto it = std::ranges::find(plans, id, &RatePlan::id);
  return it == plans.end() ? nullptr : &*it;
}

// Nights from check-in up to but not including check-out; when valid() is false the list is empty.
QList<QDate> Stay::nightDays() const {
  QList<QDate> days;
  for (QDate night = checkin; valid() && night < checkout; night = night.addDays(1))
    days.append(night);
  return days;
}

// Only strict ISO dates are read here, unlike dayOf which also reads timestamps; any other text
// gives an invalid date.
Stay stayOf(const QString &checkin, const QString &checkout) {
  return Stay{QDate::fromString(checkin, Qt::ISODate), QDate::fromString(checkout, Qt::ISODate)};
}

}  // namespace velatto::lodging
