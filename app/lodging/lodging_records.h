#pragma once

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The lodging and camping records as the core keeps them after reading the backend's rows. Field
// names follow the rows' columns; every reader is forgiving (a missing or mistyped field takes the
// column's default) because the rows come from a service the program does not control.
namespace velatto::lodging {

inline const QString kHospedagem = QStringLiteral("hospedagem");
inline const QString kCamping = QStringLiteral("camping");

// Weekday of a calendar day, 0 (Sunday) to 6 (Saturday).
[[nodiscard]] int weekdayOf(const QDate &day);

// A day read from a row: "yyyy-MM-dd" as written; an instant ("…T…", with or without offset) as
// the workstation's local day of that instant. Invalid when unreadable or absent.
[[nodiscard]] QDate dayOf(const QJsonValue &value);

// A list of weekdays: absent (every day) or a list, which may be empty (no day at all).
using Weekdays = std::optional<QList<int>>;
[[nodiscard]] Weekdays weekdaysOf(const QJsonValue &value);
// The list holds the weekday. Absent does not: callers decide what absent means.
[[nodiscard]] bool listsWeekday(const Weekdays &weekdays, int weekday);

struct AccommodationType {
  QString id;
  QString nome;
  QString modalidade = kHospedagem;
  int ordem = 0;
  int maxAdultos = 0;
  int maxCriancas = 0;
  std::optional<int> maxOcupacaoTotal;
  std::optional<int> quantidadeUnidades;
  QString tipoCama;
  std::optional<double> tamanhoM2;
  // camping
  QString basePreco;  // por_pessoa, por_vaga, por_pacote
  QString capacidadeEm;
  bool aceitaVeiculo = false;
  bool temEnergia = false;
  bool petFriendly = false;
  QString imagemPrincipal;  // url of the main picture, empty without one

  // `max_ocupacao_total`, else adults + children.
  [[nodiscard]] int capacidadeTotal() const {
    return maxOcupacaoTotal.value_or(maxAdultos + maxCriancas);
  }
};
[[nodiscard]] AccommodationType accommodationTypeFromRow(const QJsonObject &row);

struct RatePlan {
  QString id;
  QString nome;
  int ordem = 0;
  QString modalidade = kHospedagem;
  QString formaPagamento = QStringLiteral("ambos");
  double taxaImpostoPercentual = 0;
  bool descontoPixAtivo = false;
  double descontoPixPercentual = 0;
  int criancasGratisQtd = 0;
  int criancasGratisIdadeMax = 0;

  // The PIX discount in percent: the plan's when active and above 0, else 0.
  [[nodiscard]] double descontoPix() const {
    return descontoPixAtivo && descontoPixPercentual > 0 ? descontoPixPercentual : 0;
  }
};
[[nodiscard]] RatePlan ratePlanFromRow(const QJsonObject &row);

struct Rate {
  QString planoTarifarioId;
  QString acomodacaoId;
  std::optional<QString> temporadaId;
  Weekdays diasSemana;
  QJsonObject valoresPessoas;
  int diariaMinima = 0;
};
[[nodiscard]] Rate rateFromRow(const QJsonObject &row);

struct Season {
  QString id;
  QString nome;
  QDate dataInicio;
  QDate dataFim;
  Weekdays diasSemana;
  int prioridade = 0;
  QStringList planosPermitidos;  // empty: every plan
  double acrescimoPercentual = 0;
  QString modalidade = kHospedagem;

  // The night lies from `data_inicio` through `data_fim` and on one of the season's weekdays.
  [[nodiscard]] bool covers(const QDate &night) const;
};
[[nodiscard]] Season seasonFromRow(const QJsonObject &row);

struct BarConfig {
  QString id;
  QString planoTarifarioId;
};
struct BarLevel {
  QString id;
  QString barConfigId;
  QString nome;
  int ordem = 0;
  QString cor;
};
struct SeasonBar {
  QString id;
  QString temporadaId;
  QString barConfigId;
  QString barInicialId;
};
struct BarProgression {
  QString temporadaBarId;
  QString barOrigemId;
  QString barDestinoId;
  std::optional<int> triggerQuantidade;
  std::optional<int> triggerDiasAntecedencia;
  std::optional<double> triggerOcupacaoPercentual;
};
struct BarRate {
  QString barNivelId;
  QString acomodacaoId;
  Weekdays diasSemana;
  QJsonObject valoresPessoas;
};
[[nodiscard]] BarConfig barConfigFromRow(const QJsonObject &row);
[[nodiscard]] BarLevel barLevelFromRow(const QJsonObject &row);
[[nodiscard]] SeasonBar seasonBarFromRow(const QJsonObject &row);
[[nodiscard]] BarProgression barProgressionFromRow(const QJsonObject &row);
[[nodiscard]] BarRate barRateFromRow(const QJsonObject &row);

// Stays that may be sold; a window without a type is the tenant's.
struct SaleWindow {
  std::optional<QString> acomodacaoId;
  QDate dataInicio;
  QDate dataFim;
};
[[nodiscard]] SaleWindow saleWindowFromRow(const QJsonObject &row);

struct PromotionTier {
  int numeroDiariaMin = 1;
  std::optional<int> numeroDiariaMax;
  double descontoPercentual = 0;

  [[nodiscard]] bool holds(int night) const {
    return numeroDiariaMin <= night && (!numeroDiariaMax || night <= *numeroDiariaMax);
  }
};
struct PromotionScope {
  QString acomodacaoId;
  std::optional<QString> planoTarifarioId;
};

// A daily-discount promotion of lodging (`HOSPEDAGEM_DESCONTO_DIARIA`).
struct DailyPromotion {
  QString id;
  QString nome;
  int prioridade = 0;
  QDate vendaInicio;  // each bound invalid when unset
  QDate vendaFim;
  QDate produtoInicio;
  QDate produtoFim;
  QDate noiteAncora;
  bool apenasPix = false;
  int promoCriancasGratisQtd = 0;
  int promoCriancasGratisIdadeMax = 0;
  QList<PromotionTier> tiers;  // by `numero_diaria_min`, as read on a tie
  QList<PromotionScope> escopo;
};
inline const QString kDailyDiscountType = QStringLiteral("HOSPEDAGEM_DESCONTO_DIARIA");
// A `promocoes` row with its type name, tiers and scope; none unless it is a daily discount.
[[nodiscard]] std::optional<DailyPromotion> dailyPromotionFromRow(const QJsonObject &row);

// Everything the lodging catalogue loads once per tenant: only `hospedagem` types, plans and
// seasons, each list in the stable order of its read (see lodging_catalogue.cpp).
struct LodgingData {
  QList<AccommodationType> types;
  QList<RatePlan> plans;
  QList<Rate> rates;
  QList<Season> seasons;
  QList<BarConfig> barConfigs;
  QList<BarLevel> barLevels;
  QList<SeasonBar> seasonBars;
  QList<BarProgression> progressions;
  QList<BarRate> barRates;
  QList<SaleWindow> windows;
  QList<DailyPromotion> promotions;

  [[nodiscard]] const AccommodationType *type(const QString &id) const;
  [[nodiscard]] const RatePlan *plan(const QString &id) const;
};

// A stay from check-in to check-out: the nights check-in … check-out − 1, as calendar days.
struct Stay {
  QDate checkin;
  QDate checkout;

  [[nodiscard]] bool valid() const {
    return checkin.isValid() && checkout.isValid() && checkin.daysTo(checkout) >= 1;
  }
  [[nodiscard]] int nights() const { return valid() ? int(checkin.daysTo(checkout)) : 0; }
  [[nodiscard]] QList<QDate> nightDays() const;
  [[nodiscard]] QDate lastNight() const { return checkout.addDays(-1); }
};
// From two "yyyy-MM-dd" texts (invalid days when unreadable).
[[nodiscard]] Stay stayOf(const QString &checkin, const QString &checkout);

struct Occupancy {
  int adultos = 1;
  int criancas = 0;
  QList<int> idadesCriancas;
};

// One night's row of units left.
struct UnitsRow {
  int unidadesTotal = 0;
  int unidadesDisponiveis = 0;
  bool stopSell = false;
};
// Units left by type and night.
using UnitsByType = QHash<QString, QHash<QDate, UnitsRow>>;

// The two per-stay reads: units left (none while unknown: not read yet, or the read failed) and
// units sold by the tenant per night (a night missing counts as 0).
struct StayFigures {
  std::optional<UnitsByType> units;
  QHash<QDate, int> sold;
};

// Reading helpers shared by the rate files.
[[nodiscard]] double numberOf(const QJsonValue &value, double fallback = 0);
[[nodiscard]] std::optional<double> optionalNumber(const QJsonValue &value);

}  // namespace velatto::lodging
