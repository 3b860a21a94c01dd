/*
 * Answers whether a tenant sells lodging or camping stays, keeping each answer under a
 * slug-plus-tenant key. Both public questions go through ask(): a kept answer returns at once;
 * otherwise the key's shared flight runs the read, and the result is kept only if this object
 * still exists and no reload() happened meanwhile. Each read first checks the tenant's module,
 * then counts active lodging types, or active rates for the active camping areas.
 */
#include "app/lodging/lodging_offers.h"

#include "app/backend/postgrest_query.h"
#include "app/lodging/lodging_records.h"

#include <QJsonArray>
#include <QPointer>

namespace velatto::lodging {

using backend::TableQuery;

LodgingOffers::LodgingOffers(LodgingBackend backend, session::ModuleLookup &modules,
                             QObject *parent)
    : QObject(parent), backend_(backend), modules_(modules) {}

// Bumping the generation also stops reads already running from keeping answers from before the
// reload.
void LodgingOffers::reload() {
  answers_.clear();
  ++generation_;
}

QCoro::Task<bool> LodgingOffers::lodgingOffered(QString tenantId) {
  // An empty tenant answers false without reading or keeping anything.
  if (tenantId.isEmpty()) co_return false;
  std::function<QCoro::Task<bool>()> read = [this, tenantId] { return readLodging(tenantId); };
  co_return co_await ask(kHospedagem + u':' + tenantId, std::move(read));
}

QCoro::Task<bool> LodgingOffers::campingOffered(QString tenantId) {
  if (tenantId.isEmpty()) co_return false;
  std::function<QCoro::Task<bool>()> read = [this, tenantId] { return readCamping(tenantId); };
  co_return co_await ask(kCamping + u':' + tenantId, std::move(read));
}

QCoro::Task<bool> LodgingOffers::ask(QString key, std::function<QCoro::Task<bool>()> read) {
  if (const auto known = answers_.constFind(key); known != answers_.constEnd()) co_return *known;
  QPointer<LodgingOffers> self(this);
  // The flight for a key is created once and stays in flights_; later questions for the same key
  // reuse it.
  auto &slot = flights_[key];
  if (!slot) slot = std::make_shared<Flight>();
  const std::shared_ptr<Flight> flight = slot;  // outlives this object if it goes mid-call
  const quint64 asked = generation_;
  const bool offered = co_await flight->run(std::move(read));
  // A read that failed and answered false is kept like any other answer until the next reload().
  if (self && asked == generation_) answers_.insert(key, offered);
  co_return offered;
}

QCoro::Task<bool> LodgingOffers::readLodging(QString tenantId) {
  QPointer<LodgingOffers> self(this);
  const QString slug = kHospedagem;
  if (!co_await modules_.hasModule(tenantId, slug)) co_return false;
  if (!self) co_return false;
  auto query = TableQuery::from(QStringLiteral("tipos_acomodacao"));
  query.eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("modalidade"), kHospedagem)
      .eq(QStringLiteral("ativo"), true)
      .countOnly();
  const auto count = co_await backend_.client.count(query);
  // A failed count has no value and so answers "not offered".
  co_return count &&*count > 0;
}

QCoro::Task<bool> LodgingOffers::readCamping(QString tenantId) {
  QPointer<LodgingOffers> self(this);
  const QString slug = kCamping;
  if (!co_await modules_.hasModule(tenantId, slug)) co_return false;
  if (!self) co_return false;
  auto areasQuery = TableQuery::from(QStringLiteral("tipos_acomodacao"));
  areasQuery.select(QStringLiteral("id"))
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("modalidade"), kCamping)
      .eq(QStringLiteral("ativo"), true)
      .order(QStringLiteral("id"));
  const auto areas = co_await backend_.client.allRows(areasQuery);
  // A failed read of the areas, or no active area, answers false before any rate is counted.
  if (!self || !areas || areas->isEmpty()) co_return false;
  QStringList ids;
  for (const auto &row : *areas)
    ids.append(row.toObject().value(QLatin1StringView("id")).toString());
  // Reads filtered by ids go in batches of 200.
  for (qsizetype from = 0; from < ids.size(); from += 200) {
    auto ratesQuery = TableQuery::from(QStringLiteral("tarifas"));
    ratesQuery.in(QStringLiteral("acomodacao_id"), ids.mid(from, 200))
        .eq(QStringLiteral("ativo"), true)
        .countOnly();
    const auto rates = co_await backend_.client.count(ratesQuery);
    if (!self || !rates) co_return false;
    if (*rates > 0) co_return true;
  }
  co_return false;
}

}  // namespace velatto::lodging
