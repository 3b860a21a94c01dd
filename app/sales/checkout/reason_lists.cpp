/*
 * Reads a tenant's reason configuration and active reasons for one module and caches the combined
 * list under "tenant|module". Both reads are started before either is awaited, and only a list
 * built from two successful reads is cached, so a failure is read again on the next load.
 */
#include "app/sales/checkout/reason_lists.h"

#include <QPointer>

namespace velatto::sales {

namespace {

using backend::TableQuery;

ReasonConfig configFrom(const std::optional<QJsonObject> &row) {
  ReasonConfig config;
  if (!row) return config;
  if (row->value("modo").toString() == u"catalogo") config.modo = ReasonMode::Catalogo;
  // No row gives free text with no minimum; any modo but "catalogo" stays free text, and a missing
  // or negative minimum becomes 0.
  config.minCaracteres = std::max(0, row->value("min_caracteres").toInt());
  return config;
}

}  // namespace

QCoro::Task<ReasonList> ReasonLists::load(QString tenantId, QString module) {
  const QString key = tenantId + u'|' + module;
  if (const auto it = cache_.constFind(key); it != cache_.cend()) co_return *it;

  auto configQuery = TableQuery::from(QStringLiteral("motivos_config"));
  configQuery.select(QStringLiteral("id,modo,min_caracteres"))
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("modulo"), module)
      .atMostOne();
  auto reasonsQuery = TableQuery::from(QStringLiteral("motivos"));
  reasonsQuery.select(QStringLiteral("id,nome,imutavel,ativo"))
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("modulo"), module)
      .eq(QStringLiteral("ativo"), true)
      .order(QStringLiteral("nome"));
  // The object may be destroyed while the reads are awaited; the guard then returns an empty list
  // instead of writing into its cache.
  QPointer<ReasonLists> self(this);
  // Both at once.
  auto configCall = backend_.client.maybeOne(configQuery);
  auto reasonsCall = backend_.client.rows(reasonsQuery);
  const auto config = co_await std::move(configCall);
  const auto reasons = co_await std::move(reasonsCall);
  // A failed read gives the default list, uncached.
  if (!config || !reasons) co_return ReasonList{};
  if (!self) co_return ReasonList{};

  ReasonList list{configFrom(*config), {}};
  for (const auto &value : *reasons) {
    const auto row = value.toObject();
    list.motivos.append(Reason{row.value("id").toString(), row.value("nome").toString(),
                               row.value("imutavel").toBool()});
  }
  cache_.insert(key, list);
  co_return list;
}

}  // namespace velatto::sales
