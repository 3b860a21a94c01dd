/*
 * Loads one tenant's camping catalogue in two rounds, then prices stays and builds reservation
 * items from it. The first round reads the areas, the first active camping plan and the camping
 * seasons side by side; the second reads the rates and main pictures of the loaded areas.
 * setTenant and reload bump generation_, and every await in load compares it, so answers of an
 * older load, or after the object is gone, are dropped. changed() fires when a load starts and
 * when it ends. On failure a toast is shown and data stays empty. price and reservationItem read
 * only the loaded data.
 */
#include "app/lodging/camping_catalogue.h"

#include "app/backend/postgrest_query.h"
#include "app/lodging/lodging_catalogue.h"
#include "app/sales/common/money.h"

#include <QJsonArray>
#include <QPointer>

namespace velatto::lodging {

using backend::TableQuery;
using sales::money::roundToCents;

namespace {

TableQuery areasQuery(const QString &tenantId) {
  // Ordered by `ordem`, then `id`, so areas list the same way on every load.
  auto query = TableQuery::from(QStringLiteral("tipos_acomodacao"));
  query.select()
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("modalidade"), kCamping)
      .eq(QStringLiteral("ativo"), true)
      .order(QStringLiteral("ordem"))
      .order(QStringLiteral("id"));
  return query;
}

TableQuery planQuery(const QString &tenantId) {
  auto query = TableQuery::from(QStringLiteral("planos_tarifarios"));
  // The order plus limit(1) makes "the first camping plan" the lowest `ordem`, with ties broken by
  // id.
  query.select(QStringLiteral("id,taxa_imposto_percentual"))
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("modalidade"), kCamping)
      .eq(QStringLiteral("ativo"), true)
      .order(QStringLiteral("ordem"))
      .order(QStringLiteral("id"))
      .limit(1);
  return query;
}

TableQuery seasonsQuery(const QString &tenantId) {
  auto query = TableQuery::from(QStringLiteral("temporadas"));
  query.select(QStringLiteral("id,data_inicio,data_fim,acrescimo_percentual,prioridade"))
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("modalidade"), kCamping)
      .eq(QStringLiteral("ativo"), true)
      .order(QStringLiteral("id"));
  return query;
}

// "The last rate read" of an area is the one with the highest id.
TableQuery ratesQuery() {
  auto query = TableQuery::from(QStringLiteral("tarifas"));
  // Not filtered by tenant here: load narrows these rows to the loaded area ids through rowsByIds.
  query.select(QStringLiteral("acomodacao_id,valores_pessoas,diaria_minima,temporada_id"))
      .eq(QStringLiteral("ativo"), true)
      .order(QStringLiteral("id"));
  return query;
}

TableQuery picturesQuery() {
  // Only main pictures are read. Load keeps the first row per area, which the `ordem`, `id` order
  // makes stable.
  auto query = TableQuery::from(QStringLiteral("imagens_acomodacao"));
  query.select(QStringLiteral("acomodacao_id,url"))
      .eq(QStringLiteral("is_principal"), true)
      .order(QStringLiteral("ordem"))
      .order(QStringLiteral("id"));
  return query;
}

}  // namespace

QString campingRefusalText(const CampingRefusal &refusal) {
  switch (refusal.kind) {
    case CampingRefusal::Kind::InvalidStay:
      return QStringLiteral("Defina check-in e check-out");
    case CampingRefusal::Kind::UnknownArea:
      return QStringLiteral("Área de camping indisponível.");
    case CampingRefusal::Kind::NoRate:
      return QStringLiteral("Área sem tarifa");
    case CampingRefusal::Kind::MinimumNights:
      // For example, minimumNights 3 gives "Estadia mínima de 3 noites."
      return QStringLiteral("Estadia mínima de %1 noites.").arg(refusal.minimumNights);
    case CampingRefusal::Kind::NoPlan:
      return QStringLiteral("Configure as tarifas de camping antes de vender");
  }
  return {};
}

CampingCatalogue::CampingCatalogue(Services services, QObject *parent)
    : QObject(parent), services_(services) {}

void CampingCatalogue::setTenant(const QString &tenantId) {
  // The same tenant while loaded or loading is a no-op. After a failure, when neither flag is set,
  // the same tenant loads again.
  if (tenantId == tenantId_ && (loaded_ || loading_)) return;
  tenantId_ = tenantId;
  reload();
}

void CampingCatalogue::reload() {
  // The new generation makes any load still in flight stale. Data is cleared and changed() emitted
  // before the reads start. An empty tenant leaves the catalogue empty and not loading.
  const quint64 generation = ++generation_;
  data_ = {};
  loaded_ = false;
  failed_ = false;
  loading_ = !tenantId_.isEmpty();
  emit changed();
  if (loading_) load(generation, tenantId_);
}

QCoro::Task<> CampingCatalogue::load(quint64 generation, QString tenantId) {
  // Watches for destruction of the catalogue while the coroutine is suspended in its awaits.
  QPointer<CampingCatalogue> self(this);
  auto &client = services_.backend.client;
  const TableQuery areas = areasQuery(tenantId);
  const TableQuery plan = planQuery(tenantId);
  const TableQuery seasons = seasonsQuery(tenantId);
  // All three tasks are created before any is awaited, so the reads run side by side.
  auto areasTask = client.allRows(areas);
  auto planTask = client.rows(plan);
  auto seasonsTask = client.allRows(seasons);
  const auto areaRows = co_await std::move(areasTask);
  const auto planRows = co_await std::move(planTask);
  const auto seasonRows = co_await std::move(seasonsTask);
  // Dropped if the catalogue is gone or a newer reload started while the reads ran.
  if (!self || generation != generation_) co_return;

  CampingData data;
  // Any failed read of the first round fails the whole load; no partial catalogue is kept.
  bool failed = !areaRows || !planRows || !seasonRows;
  if (!failed) {
    for (const auto &row : *areaRows) data.areas.append(accommodationTypeFromRow(row.toObject()));
    // No active camping plan leaves plan unset. price still works, but reservationItem refuses
    // with NoPlan.
    if (!planRows->isEmpty()) {
      const QJsonObject row = planRows->at(0).toObject();
      data.plan = CampingPlan{row.value(QLatin1StringView("id")).toString(),
                              numberOf(row.value(QLatin1StringView("taxa_imposto_percentual")))};
    }
    for (const auto &row : *seasonRows) {
      Season season = seasonFromRow(row.toObject());
      // The modality is set explicitly on each season read by this catalogue.
      season.modalidade = kCamping;
      data.seasons.append(std::move(season));
    }
  }
  // The second round runs only when areas exist. With none, the load ends as loaded with empty
  // data.
  if (!failed && !data.areas.isEmpty()) {
    QStringList ids;
    for (const auto &area : data.areas) ids.append(area.id);
    const TableQuery rates = ratesQuery();
    const TableQuery pictures = picturesQuery();
    auto ratesTask = client.rowsByIds(rates, QStringLiteral("acomodacao_id"), ids);
    auto picturesTask = client.rowsByIds(pictures, QStringLiteral("acomodacao_id"), ids);
    const auto rateRows = co_await std::move(ratesTask);
    const auto pictureRows = co_await std::move(picturesTask);
    // Second staleness check, after the second round's awaits.
    if (!self || generation != generation_) co_return;
    // Only the rates decide failure; missing pictures do not.
    failed = !rateRows;
    if (rateRows) {
      for (const auto &value : *rateRows) {
        const QJsonObject row = value.toObject();
        const QJsonValue season = row.value(QLatin1StringView("temporada_id"));
        // Rates tied to a season are skipped. Rows come ordered by id, so inserting overwrites and
        // the highest id per area wins.
        if (!season.isNull() && !season.isUndefined()) continue;
        const CampingRate rate = campingRateFromRow(row);
        data.rates.insert(rate.acomodacaoId, rate);  // the last one read stays
      }
    }
    // Pictures are decoration: without them the areas are still sold.
    if (pictureRows) {
      QHash<QString, QString> main;
      for (const auto &value : *pictureRows) {
        const QJsonObject row = value.toObject();
        const QString area = row.value(QLatin1StringView("acomodacao_id")).toString();
        // The first picture per area is kept, following the `ordem`, `id` order.
        if (!main.contains(area)) main.insert(area, row.value(QLatin1StringView("url")).toString());
      }
      // Areas without a main picture get an empty string.
      for (auto &area : data.areas) area.imagemPrincipal = main.value(area.id);
    }
  }
  // loading_ is cleared in both outcomes. On failure data_ stays the empty value reload set.
  loading_ = false;
  if (failed) {
    failed_ = true;
    services_.notifier.toast(platform::ToastKind::Error, LodgingCatalogue::kLoadFailed);
  } else {
    data_ = std::move(data);
    loaded_ = true;
  }
  emit changed();
}

std::expected<CampingPrice, CampingRefusal> CampingCatalogue::price(
    const QString &areaId, const Stay &stay, int adultos, const QList<int> &idadesCriancas) const {
  return campingPrice(data_, areaId, stay, adultos, idadesCriancas);
}

std::expected<sales::LodgingItem, CampingRefusal> CampingCatalogue::reservationItem(
    const QString &itemId, const QString &areaId, const Stay &stay, int adultos,
    const QList<int> &idadesCriancas) const {
  // The plan is checked before the stay, so a missing plan is reported even for an invalid stay.
  if (!data_.plan) return std::unexpected(CampingRefusal{CampingRefusal::Kind::NoPlan});
  if (!stay.valid()) return std::unexpected(CampingRefusal{CampingRefusal::Kind::InvalidStay});
  const auto priced = price(areaId, stay, adultos, idadesCriancas);
  if (!priced) return std::unexpected(priced.error());
  // price succeeded, so area(areaId) found this area.
  const AccommodationType &area = *data_.area(areaId);
  // Tax is applied to the whole total. For example, total 200 with taxaImpostoPercentual 10 gives
  // tax 20 and valorReservaComImposto 220.00.
  const double tax = priced->total * data_.plan->taxaImpostoPercentual / 100;
  sales::LodgingItem item;
  item.itemId = itemId;
  item.acomodacaoNome = area.nome;
  item.planoNome = QStringLiteral("Camping");
  item.planoTarifarioId = data_.plan->id;
  item.formaPagamentoPlano = QStringLiteral("ambos");
  item.numAdultos = adultos;
  item.numCriancas = static_cast<int>(idadesCriancas.size());
  item.valorReservaSemImposto = roundToCents(priced->total);
  item.valorReservaComImposto = roundToCents(priced->total + tax);
  // Camping has no PIX discount: the PIX price equals the card price.
  item.valorReservaComImpostoPix = item.valorReservaComImposto;
  for (const CampingNight &night : priced->diarias) {
    sales::LodgingNight out;
    out.data = night.data.toString(Qt::ISODate);
    out.valor = night.valor;
    item.diarias.append(std::move(out));
  }
  QJsonArray ages;
  for (const int age : idadesCriancas) ages.append(age);
  item.outros.insert("acomodacaoId", area.id);
  item.outros.insert("idadesCriancas", ages);
  item.outros.insert("taxaImpostoPercentual", data_.plan->taxaImpostoPercentual);
  item.outros.insert("modalidade", kCamping);
  // One spot per reservation. quantidadeConsumida is persons for areas counted by person, else 1.
  item.outros.insert("numVagas", 1);
  item.outros.insert("quantidadeConsumida", priced->unidades);
  return item;
}

}  // namespace velatto::lodging
