/*
 * Loads one tenant's lodging catalogue, and for the chosen stay the units left and sold per night.
 * The catalogue is eleven table reads side by side, then the promotions. Two counters guard the
 * reads: loadGeneration_ for the catalogue and stayGeneration_ for stay figures. reload bumps
 * both, so a stay read begun for the old tenant is dropped. A finished load starts a stay read;
 * setStay and refreshStay start new ones. listed, price and reservationItem combine data_, stay_
 * and figures_ through listedTypes, stayPrice and reservationItemOf. Load failures show a toast
 * and are logged.
 */
#include "app/lodging/lodging_catalogue.h"

#include "app/backend/postgrest_query.h"
#include "app/sales/common/money.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace velatto::lodging {

using backend::BackendResult;
using backend::TableQuery;
using platform::ToastKind;
using sales::money::roundToCents;

namespace {

// Day format for the stay's query bounds, the RPC arguments and the night dates written into
// items.
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// Every read that a rule later takes "the first" of has a stable order: the meaningful column
// first where there is one, then the id, so equal rows always come back the same way.
TableQuery tenantRows(const QString &table, const QString &tenantId) {
  auto query = TableQuery::from(table);
  // The base of every tenant-scoped read: that tenant's active rows only.
  query.select().eq(QStringLiteral("tenant_id"), tenantId).eq(QStringLiteral("ativo"), true);
  return query;
}

TableQuery typesQuery(const QString &tenantId) {
  auto query = tenantRows(QStringLiteral("tipos_acomodacao"), tenantId);
  query.eq(QStringLiteral("modalidade"), kHospedagem)
      .order(QStringLiteral("ordem"))
      .order(QStringLiteral("id"));
  return query;
}

TableQuery picturesQuery() {
  // Only main pictures are read; load keeps the first per type in `ordem`, `id` order.
  auto query = TableQuery::from(QStringLiteral("imagens_acomodacao"));
  query.select(QStringLiteral("acomodacao_id,url,is_principal"))
      .eq(QStringLiteral("is_principal"), true)
      .order(QStringLiteral("ordem"))
      .order(QStringLiteral("id"));
  return query;
}

TableQuery plansQuery(const QString &tenantId) {
  auto query = tenantRows(QStringLiteral("planos_tarifarios"), tenantId);
  query.eq(QStringLiteral("modalidade"), kHospedagem)
      .order(QStringLiteral("ordem"))
      .order(QStringLiteral("id"));
  return query;
}

TableQuery seasonsQuery(const QString &tenantId) {
  auto query = tenantRows(QStringLiteral("temporadas"), tenantId);
  query.eq(QStringLiteral("modalidade"), kHospedagem).order(QStringLiteral("id"));
  return query;
}

TableQuery byId(TableQuery query) {
  // Appends id order to a read that has none, for the stable order noted above.
  query.order(QStringLiteral("id"));
  return query;
}

TableQuery activeRows(const QString &table) {
  auto query = TableQuery::from(table);
  query.select().eq(QStringLiteral("ativo"), true).order(QStringLiteral("id"));
  return query;
}

TableQuery levelsQuery() {
  auto query = TableQuery::from(QStringLiteral("hospedagem_bar_nivel"));
  query.select()
      .eq(QStringLiteral("ativo"), true)
      .order(QStringLiteral("ordem"))
      .order(QStringLiteral("id"));
  return query;
}

TableQuery seasonBarsQuery() {
  auto query = TableQuery::from(QStringLiteral("hospedagem_temporada_bar"));
  query.select().order(QStringLiteral("id"));
  return query;
}

// Higher priority first, so an equal discount keeps the promotion that ranks higher.
TableQuery promotionsQuery(const QString &tenantId) {
  auto query = TableQuery::from(QStringLiteral("promocoes"));
  // Embeds the promotion type's name, its nightly discount tiers and its accommodation/plan links.
  // `false` sorts `prioridade` descending.
  query
      .select(QStringLiteral(
          "*,promocao_tipo(nome),"
          "promocao_hospedagem_diaria_desconto(numero_diaria_min,numero_diaria_max,"
          "desconto_percentual),promocao_acomodacoes(acomodacao_id,plano_tarifario_id)"))
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("ativo"), true)
      .order(QStringLiteral("prioridade"), false)
      .order(QStringLiteral("id"));
  return query;
}

TableQuery unitsQuery(const Stay &stay) {
  auto query = TableQuery::from(QStringLiteral("disponibilidade_acomodacao"));
  // Covers the stay's nights only: `data` >= check-in and < check-out. For example, check-in on
  // the 10th and check-out on the 13th reads the 10th, 11th and 12th.
  query.select(QStringLiteral("acomodacao_id,data,unidades_total,unidades_disponiveis,stop_sell"))
      .gte(QStringLiteral("data"), stay.checkin.toString(kDayFormat))
      .lt(QStringLiteral("data"), stay.checkout.toString(kDayFormat))
      .order(QStringLiteral("id"));
  return query;
}

backend::RpcCall soldCall(const QString &tenantId, const Stay &stay) {
  return backend::RpcCall(QStringLiteral("get_vendidos_periodo_tenant"),
                          QJsonObject{{"p_tenant_id", tenantId},
                                      {"p_inicio", stay.checkin.toString(kDayFormat)},
                                      {"p_fim", stay.checkout.toString(kDayFormat)}});
}

template <typename T, typename Reader>
QList<T> recordsOf(const QJsonArray &rows, Reader read) {
  QList<T> records;
  records.reserve(rows.size());
  for (const auto &row : rows) records.append(read(row.toObject()));
  return records;
}

UnitsByType unitsOf(const QJsonArray &rows) {
  UnitsByType units;
  for (const auto &value : rows) {
    const QJsonObject row = value.toObject();
    // Rows with an unreadable date are skipped.
    const QDate day = dayOf(row.value(QLatin1StringView("data")));
    if (!day.isValid()) continue;
    units[row.value(QLatin1StringView("acomodacao_id")).toString()].insert(
        day,
        UnitsRow{static_cast<int>(numberOf(row.value(QLatin1StringView("unidades_total")))),
                 static_cast<int>(numberOf(row.value(QLatin1StringView("unidades_disponiveis")))),
                 row.value(QLatin1StringView("stop_sell")).toBool()});
  }
  return units;
}

QHash<QDate, int> soldOf(const QJsonArray &rows) {
  QHash<QDate, int> sold;
  for (const auto &value : rows) {
    const QJsonObject row = value.toObject();
    const QDate day = dayOf(row.value(QLatin1StringView("data")));
    // Sold counts of rows sharing a day are summed. For example, rows of 2 and 3 for one day give
    // 5.
    if (day.isValid())
      sold[day] += static_cast<int>(numberOf(row.value(QLatin1StringView("vendidos"))));
  }
  return sold;
}

}  // namespace

QString stayRefusalText(StayRefusal refusal, const QString &typeName) {
  switch (refusal) {
    case StayRefusal::InvalidStay:
      return QStringLiteral("Defina check-in e check-out");
    case StayRefusal::UnknownType:
      return QStringLiteral("Acomodação indisponível para este período e ocupação.");
    case StayRefusal::UnknownPlan:
      return QStringLiteral("Plano tarifário indisponível para este período.");
    case StayRefusal::AvailabilityUnknown:
      return QStringLiteral("Disponibilidade ainda não confirmada. Tente novamente em instantes.");
    case StayRefusal::SoldOut:
      return QStringLiteral("Sem disponibilidade para \"%1\" no período.").arg(typeName);
    case StayRefusal::NoRate:
      return QStringLiteral("Sem tarifa");
  }
  return {};
}

LodgingCatalogue::LodgingCatalogue(Services services, QObject *parent)
    : QObject(parent), services_(services) {}

void LodgingCatalogue::setTenant(const QString &tenantId) {
  // The same tenant while loaded or loading is a no-op. After a failure the same tenant loads
  // again.
  if (tenantId == tenantId_ && (loaded_ || loading_)) return;
  tenantId_ = tenantId;
  reload();
}

void LodgingCatalogue::reload() {
  // Both counters are bumped, so stay figures of the previous load are discarded along with it.
  const quint64 generation = ++loadGeneration_;
  ++stayGeneration_;
  data_ = {};
  figures_ = {};
  loaded_ = false;
  failed_ = false;
  readingStay_ = false;
  loading_ = !tenantId_.isEmpty();
  emit changed();
  if (loading_) load(generation, tenantId_);
}

void LodgingCatalogue::setStay(const Stay &stay) {
  // Only the dates are compared: a stay with the same dates starts no new read.
  if (stay.checkin == stay_.checkin && stay.checkout == stay_.checkout) return;
  stay_ = stay;
  startStayRead();
}

QCoro::Task<> LodgingCatalogue::refreshStay() {
  // Nothing to read before a load, for an invalid stay, or without types. Unlike startStayRead,
  // the current figures stay visible while this read runs.
  if (!loaded_ || !stay_.valid() || data_.types.isEmpty()) co_return;
  const quint64 generation = ++stayGeneration_;
  readingStay_ = true;
  const QString tenantId = tenantId_;
  const Stay stay = stay_;
  co_await readStay(generation, tenantId, stay);
}

void LodgingCatalogue::startStayRead() {
  // Makes every stay read still in flight stale.
  const quint64 generation = ++stayGeneration_;
  // Figures of another stay say nothing about this one: unknown until read.
  figures_ = {};
  readingStay_ = loaded_ && stay_.valid() && !data_.types.isEmpty();
  emit changed();
  // Not awaited: the read finishes on its own and emits changed() when done.
  if (readingStay_) readStay(generation, tenantId_, stay_);
}

QCoro::Task<> LodgingCatalogue::load(quint64 generation, QString tenantId) {
  QPointer<LodgingCatalogue> self(this);
  auto &client = services_.backend.client;
  const TableQuery types = typesQuery(tenantId);
  const TableQuery pictures = picturesQuery();
  const TableQuery plans = plansQuery(tenantId);
  const TableQuery rates = byId(tenantRows(QStringLiteral("tarifas"), tenantId));
  const TableQuery seasons = seasonsQuery(tenantId);
  const TableQuery configs = byId(tenantRows(QStringLiteral("hospedagem_bar_config"), tenantId));
  const TableQuery levels = levelsQuery();
  const TableQuery barRates = byId(tenantRows(QStringLiteral("hospedagem_bar_tarifa"), tenantId));
  const TableQuery seasonBars = seasonBarsQuery();
  const TableQuery progressions = activeRows(QStringLiteral("hospedagem_bar_progressao"));
  const TableQuery windows = byId(tenantRows(QStringLiteral("janelas_venda_acomodacao"), tenantId));
  // Side by side: every read starts before the first is awaited. The answers keep this order.
  const std::vector<TableQuery> reads{types,  pictures, plans,      rates,        seasons, configs,
                                      levels, barRates, seasonBars, progressions, windows};
  // Creating every task before awaiting any is what puts the eleven reads side by side.
  std::vector<QCoro::Task<BackendResult<QJsonArray>>> tasks;
  tasks.reserve(reads.size());
  for (const auto &read : reads) tasks.push_back(client.allRows(read));
  std::vector<BackendResult<QJsonArray>> answers;
  answers.reserve(tasks.size());
  for (auto &task : tasks) {
    auto rows = co_await std::move(task);
    answers.push_back(std::move(rows));
  }
  if (!self || generation != loadGeneration_) co_return;

  std::optional<backend::BackendError> failure;
  for (const auto &answer : answers) {
    // Only the first failure in read order is kept, for the log entry.
    if (!answer && !failure) failure = answer.error();
  }
  // Promotions are read only after all eleven reads succeed. This error value is never read when
  // failure is set.
  BackendResult<QJsonArray> promotions = std::unexpected(backend::BackendError{});
  if (!failure) {
    const TableQuery promotionRows = promotionsQuery(tenantId);
    promotions = co_await client.allRows(promotionRows);
    if (!self || generation != loadGeneration_) co_return;
    if (!promotions) failure = promotions.error();
  }
  loading_ = false;

  // On failure data_ stays the empty value reload set and loaded_ stays false. changed() goes out
  // before the log is written.
  if (failure) {
    failed_ = true;
    services_.notifier.toast(ToastKind::Error, kLoadFailed);
    emit changed();
    backend::OperationalError entry;
    entry.module = kHospedagem;
    entry.action = QStringLiteral("hospedagem.load");
    entry.description = kLogFailed;
    entry.error = *failure;
    entry.tenantId = tenantId;
    entry.metadata = QJsonObject{{"tenantId", tenantId}};
    auto &logger = services_.backend.logger;
    co_await logger.logOperationalError(std::move(entry));
    co_return;
  }

  LodgingData data;
  // Answer indexes follow the order of `reads` above: 0 types, 1 pictures, 2 plans, and so on up
  // to 10 windows.
  data.types = recordsOf<AccommodationType>(*answers[0], accommodationTypeFromRow);
  QHash<QString, QString> mainPicture;
  for (const auto &value : *answers[1]) {
    const QJsonObject row = value.toObject();
    const QString type = row.value(QLatin1StringView("acomodacao_id")).toString();
    // The first picture per type wins, following the `ordem`, `id` order.
    if (!mainPicture.contains(type))
      mainPicture.insert(type, row.value(QLatin1StringView("url")).toString());
  }
  for (auto &type : data.types) type.imagemPrincipal = mainPicture.value(type.id);
  data.plans = recordsOf<RatePlan>(*answers[2], ratePlanFromRow);
  data.rates = recordsOf<Rate>(*answers[3], rateFromRow);
  data.seasons = recordsOf<Season>(*answers[4], seasonFromRow);
  data.barConfigs = recordsOf<BarConfig>(*answers[5], barConfigFromRow);
  data.barLevels = recordsOf<BarLevel>(*answers[6], barLevelFromRow);
  data.barRates = recordsOf<BarRate>(*answers[7], barRateFromRow);
  data.seasonBars = recordsOf<SeasonBar>(*answers[8], seasonBarFromRow);
  data.progressions = recordsOf<BarProgression>(*answers[9], barProgressionFromRow);
  data.windows = recordsOf<SaleWindow>(*answers[10], saleWindowFromRow);
  for (const auto &row : *promotions) {
    // Rows that dailyPromotionFromRow does not turn into a promotion are dropped.
    if (auto promotion = dailyPromotionFromRow(row.toObject())) data.promotions.append(*promotion);
  }
  data_ = std::move(data);
  loaded_ = true;
  // If a stay was already set, this reads its figures for the new catalogue.
  startStayRead();
}

QCoro::Task<> LodgingCatalogue::readStay(quint64 generation, QString tenantId, Stay stay) {
  QPointer<LodgingCatalogue> self(this);
  auto &client = services_.backend.client;
  QStringList typeIds;
  // Type ids are captured now; only those types' units are read.
  for (const auto &type : data_.types) typeIds.append(type.id);
  const TableQuery units = unitsQuery(stay);
  const backend::RpcCall sold = soldCall(tenantId, stay);
  auto unitsTask = client.rowsByIds(units, QStringLiteral("acomodacao_id"), typeIds);
  auto soldTask = client.rpc(sold);
  const auto unitRows = co_await std::move(unitsTask);
  const auto soldRows = co_await std::move(soldTask);
  // Dropped if the catalogue is gone, or if a newer stay read or reload started meanwhile.
  if (!self || generation != stayGeneration_) co_return;
  // Cleared even when both reads failed, so the screens stop waiting.
  readingStay_ = false;
  // A failed read of units left keeps them unknown: nothing can be added until they are read.
  if (unitRows) figures_.units = unitsOf(*unitRows);
  // A failed read of units sold counts every night as 0 sold.
  if (soldRows && soldRows->isArray()) figures_.sold = soldOf(soldRows->toArray());
  emit changed();
}

QList<ListedType> LodgingCatalogue::listed(const Occupancy &occupancy) const {
  return listedTypes(data_, stay_, occupancy, figures_);
}

std::optional<StayPrice> LodgingCatalogue::price(const QString &typeId, const QString &planId,
                                                 const Occupancy &occupancy) const {
  // Today's date from the clock is passed along with the stay and the units sold.
  return stayPrice(data_, typeId, planId, occupancy, stay_, figures_.sold, services_.clock.today());
}

std::expected<sales::LodgingItem, StayRefusal> LodgingCatalogue::reservationItem(
    const QString &itemId, const QString &typeId, const QString &planId,
    const Occupancy &occupancy) const {
  // Refusals are checked in this order: stay, type, plan, availability, then rate.
  if (!stay_.valid()) return std::unexpected(StayRefusal::InvalidStay);
  const auto listedNow = listed(occupancy);
  const auto entry = std::ranges::find_if(
      listedNow, [&typeId](const ListedType &listedType) { return listedType.type->id == typeId; });
  if (entry == listedNow.end()) {
    // An unknown id, or a type the occupancy doesn't fit, is reported as UnknownType.
    const AccommodationType *type = data_.type(typeId);
    // Listed types pass the night test; a known type that fails it is sold out.
    if (type && fitsCapacity(*type, occupancy) &&
        unitsLeft(*type, stay_, figures_).availability == Availability::SoldOut)
      return std::unexpected(StayRefusal::SoldOut);
    return std::unexpected(StayRefusal::UnknownType);
  }
  // The plan must be one the listing offers for this type, not just any plan of the tenant.
  if (std::ranges::none_of(entry->plans, [&planId](const RatePlan *p) { return p->id == planId; }))
    return std::unexpected(StayRefusal::UnknownPlan);
  // Unknown availability refuses before SoldOut, so a failed units read blocks every addition.
  if (entry->units.availability == Availability::Unknown)
    return std::unexpected(StayRefusal::AvailabilityUnknown);
  if (entry->units.availability == Availability::SoldOut)
    return std::unexpected(StayRefusal::SoldOut);
  const auto priced = price(typeId, planId, occupancy);
  // A price without a rate for some night is refused as well as no price at all.
  if (!priced || priced->semTarifa()) return std::unexpected(StayRefusal::NoRate);
  return reservationItemOf(itemId, *entry->type, *data_.plan(planId), occupancy, *priced);
}

sales::LodgingItem reservationItemOf(const QString &itemId, const AccommodationType &type,
                                     const RatePlan &plan, const Occupancy &occupancy,
                                     const StayPrice &price) {
  sales::LodgingItem item;
  item.itemId = itemId;
  item.acomodacaoNome = type.nome;
  item.planoNome = plan.nome;
  item.planoTarifarioId = plan.id;
  item.formaPagamentoPlano = plan.formaPagamento;
  item.numAdultos = occupancy.adultos;
  item.numCriancas = occupancy.criancas;
  // The three totals are rounded to cents here; nightly values are copied as priced.
  item.valorReservaSemImposto = roundToCents(price.total);
  item.valorReservaComImposto = roundToCents(price.valorComImposto);
  item.valorReservaComImpostoPix = roundToCents(price.valorComImpostoPix);
  for (const StayNight &night : price.diarias) {
    sales::LodgingNight out;
    out.data = night.data.toString(kDayFormat);
    out.valor = night.valorDiaria;
    out.valorOriginal = night.valorDiariaOriginal;
    out.promocaoId = night.promocaoId;
    // The season keys are always present, null when the night has no season.
    out.outros.insert("temporadaId", night.temporadaId ? QJsonValue(*night.temporadaId)
                                                       : QJsonValue(QJsonValue::Null));
    out.outros.insert("temporadaNome", night.temporadaNome ? QJsonValue(*night.temporadaNome)
                                                           : QJsonValue(QJsonValue::Null));
    item.diarias.append(std::move(out));
  }
  QJsonArray ages;
  for (const int age : occupancy.idadesCriancas) ages.append(age);
  item.outros.insert("acomodacaoId", type.id);
  item.outros.insert("idadesCriancas", ages);
  item.outros.insert("taxaImpostoPercentual", price.taxa);
  item.outros.insert("descontoPixPercentual", price.descontoPix);
  return item;
}

}  // namespace velatto::lodging
