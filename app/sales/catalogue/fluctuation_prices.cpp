/*
 * Loads and caches fluctuation data. forTenant reads the tenant's active configurations through
 * activeConfigs, asks tables for the configured types and pairs each configuration with its table.
 * Both caches store a load time checked against kLifetimeMs on the Clock. invalidate empties them
 * and raises generation_, so a coroutine started earlier still returns its answer but no longer
 * writes it to a cache. A QPointer guards each resume after co_await, since the object may be
 * destroyed while a request is pending.
 */
#include "app/sales/catalogue/fluctuation_prices.h"

#include "app/sales/catalogue/price_windows.h"

#include <QJsonArray>
#include <QPointer>

#include <vector>

namespace velatto::sales {

namespace {

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

QString cacheKey(const QString &type, const QDate &start, const QDate &end) {
  // Tables are cached per type and exact range, so the same type over another range is loaded
  // again.
  return type + u'|' + start.toString(kDayFormat) + u'|' + end.toString(kDayFormat);
}

}  // namespace

FluctuationPrices::FluctuationPrices(SalesBackend backend, platform::Clock &clock, QObject *parent)
    : QObject(parent), backend_(backend), clock_(clock) {}

bool FluctuationPrices::fresh(qint64 loadedAtMs) const {
  // Fresh while the age is below 120000 ms: loaded at 1000 and read at 121000 gives an age of
  // 120000, which is stale.
  return clock_.nowMs() - loadedAtMs < kLifetimeMs;
}

void FluctuationPrices::invalidate() {
  tables_.clear();
  configs_.clear();
  ++generation_;
}

QCoro::Task<std::optional<QList<QJsonObject>>> FluctuationPrices::activeConfigs(QString tenantId) {
  if (const auto it = configs_.constFind(tenantId); it != configs_.cend() && fresh(it->loadedAtMs))
    co_return it->rows;
  QPointer<FluctuationPrices> self(this);
  const quint64 generation = generation_;
  auto query = backend::TableQuery::from(QStringLiteral("flutuacao_config"));
  query.select(QStringLiteral("*"))
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("ativo"), true);
  const auto rows = co_await backend_.client.rows(query);
  // Destruction or a failed query gives nullopt, which forTenant treats as no configuration.
  if (!self || !rows) co_return std::nullopt;
  QList<QJsonObject> configs;
  for (const auto &row : *rows) configs.append(row.toObject());
  if (generation == generation_) configs_.insert(tenantId, {clock_.nowMs(), configs});
  co_return configs;
}

QCoro::Task<FluctuationTables> FluctuationPrices::forTenant(QString tenantId, QDate start,
                                                            QDate end) {
  FluctuationTables out;
  QPointer<FluctuationPrices> self(this);
  const auto configs = co_await activeConfigs(tenantId);
  // With no configuration, a failure or destruction, the tables stay empty and every price falls
  // back to the stored lot price.
  if (!self || !configs || configs->isEmpty()) co_return out;
  QStringList types;
  for (const auto &config : *configs) types << config.value("tipo_ingresso_id").toString();
  const auto loaded = co_await tables(types, start, end);
  if (!self) co_return out;
  for (const auto &config : *configs) {
    const QString type = config.value("tipo_ingresso_id").toString();
    // A configuration without a type is skipped, as tables also skips empty types.
    if (type.isEmpty()) continue;
    // value() yields an empty BarTable for a type that got no table.
    out.byType.insert(type, {config, loaded.value(type)});
  }
  co_return out;
}

QCoro::Task<QHash<QString, BarTable>> FluctuationPrices::tables(QStringList tipoIngressoIds,
                                                                QDate start, QDate end) {
  QHash<QString, BarTable> out;
  QStringList missing;
  for (const auto &type : tipoIngressoIds) {
    // Each type is handled once, however often it appears in the list.
    if (type.isEmpty() || out.contains(type) || missing.contains(type)) continue;
    const auto cached = tables_.constFind(cacheKey(type, start, end));
    if (cached != tables_.cend() && fresh(cached->loadedAtMs)) {
      out.insert(type, cached->table);
    } else {
      missing << type;
    }
  }
  if (missing.isEmpty()) co_return out;

  QPointer<FluctuationPrices> self(this);
  const quint64 generation = generation_;
  // Every window is asked at once; a window that fails contributes no rows.
  std::vector<QCoro::Task<backend::BackendResult<QJsonValue>>> calls;
  // One request per window carries all missing types together, with the windows taken from
  // fluctuationWindows over the range and today.
  for (const auto &window : fluctuationWindows(start, end, clock_.today())) {
    const QJsonObject params{{"p_tipo_ingresso_ids", QJsonArray::fromStringList(missing)},
                             {"p_data_inicio", window.start.toString(kDayFormat)},
                             {"p_data_fim", window.end.toString(kDayFormat)}};
    calls.push_back(backend_.client.rpc(QStringLiteral("calcular_bar_lote_multi"), params));
  }
  QHash<QString, BarTable> fetched;
  // Each missing type starts with an empty table, so a type without rows is cached as empty and is
  // not asked again while fresh.
  for (const auto &type : missing) fetched.insert(type, BarTable());
  for (auto &call : calls) {
    const auto answer = co_await std::move(call);
    // A failed or non-array answer is skipped, and rows for types that were not asked are ignored.
    if (!answer || !answer->isArray()) continue;
    for (const auto &value : answer->toArray()) {
      const auto row = value.toObject();
      const QString type = row.value("tipo_ingresso_id").toString();
      if (const auto it = fetched.find(type); it != fetched.end()) it->add(barRowFromJson(row));
    }
  }
  // After destruction only the tables found in the cache are returned.
  if (!self) co_return out;
  const qint64 now = clock_.nowMs();
  for (auto it = fetched.cbegin(); it != fetched.cend(); ++it) {
    // Results are cached only if no invalidate happened meanwhile, but the caller gets them either
    // way.
    if (generation == generation_)
      tables_.insert(cacheKey(it.key(), start, end), {now, it.value()});
    out.insert(it.key(), it.value());
  }
  co_return out;
}

}  // namespace velatto::sales
