/*
 * Loads and caches the add-ons the counter offers. follow keeps one list per dated ticket group
 * and starts an RPC for each new one, while setStandaloneDay reloads the day's stand-alone add-ons
 * with a table query. Each answer is checked against generation counters (tenant, per-key load,
 * stand-alone), so a reply arriving after the tenant, groups or day changed is dropped. Every
 * state change emits changed, and successful loads also emit their own signal.
 */
#include "app/sales/addons/addon_catalogue.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>

namespace velatto::sales {

namespace {

using backend::TableQuery;

const QString kModule = QStringLiteral("pedidos");

}  // namespace

AddonCatalogue::AddonCatalogue(Services services, QObject *parent)
    : QObject(parent), services_(services) {}

AddonCatalogue::~AddonCatalogue() = default;

// Bumping tenantGeneration_ and clearing ticketLoads_ orphans every ticket-list request in flight,
// and the stand-alone generation bump does the same for the pending stand-alone reply. The day is
// cleared and then set again so setStandaloneDay sees a change and reloads it for the new tenant.
// With an empty day nothing loads.
void AddonCatalogue::setTenant(const QString &tenantId) {
  if (tenantId == tenantId_) return;
  tenantId_ = tenantId;
  ++tenantGeneration_;
  ticketLists_.clear();
  ticketLoads_.clear();
  const QString day = standaloneDay_;
  standaloneDay_.clear();
  standalone_.clear();
  standaloneLoading_ = false;
  ++standaloneGeneration_;
  emit changed();
  setStandaloneDay(day);
}

void AddonCatalogue::follow(const QList<TicketGroup> &groups) {
  QSet<QString> wanted;
  bool changedLists = false;
  for (const auto &group : groups) {
    // Groups without a day, and every group while no tenant is set, are neither kept nor loaded,
    // so the sweep below drops their lists.
    if (group.data.isEmpty() || tenantId_.isEmpty()) continue;
    wanted.insert(group.key);
    if (ticketLists_.contains(group.key)) continue;
    TicketList list;
    list.tipoIngressoId = group.tipoIngressoId;
    list.data = group.data;
    ticketLists_.insert(group.key, list);
    // Each load takes a fresh number. A group that is dropped and then added back gets a new
    // number, so the reply to its old request no longer matches.
    const quint64 load = ++nextLoad_;
    ticketLoads_.insert(group.key, load);
    changedLists = true;
    // The task is started without being awaited. It runs up to its first co_await, and control
    // returns here.
    loadTicketList(tenantGeneration_, group.key, group.tipoIngressoId, group.data);
  }
  // Removes the lists of groups no longer present, together with their pending load numbers.
  for (auto it = ticketLists_.begin(); it != ticketLists_.end();) {
    if (wanted.contains(it.key())) {
      ++it;
      continue;
    }
    ticketLoads_.remove(it.key());
    it = ticketLists_.erase(it);
    changedLists = true;
  }
  if (changedLists) emit changed();
}

const AddonCatalogue::TicketList *AddonCatalogue::ticketList(const QString &groupKey) const {
  const auto it = ticketLists_.constFind(groupKey);
  return it == ticketLists_.cend() ? nullptr : &*it;
}

QCoro::Task<> AddonCatalogue::loadTicketList(quint64 tenantGeneration, QString key, QString type,
                                             QString day) {
  // QPointer detects the catalogue being destroyed while the request is pending. The key, type and
  // day are taken by value so they outlive the caller's strings.
  QPointer<AddonCatalogue> self(this);
  const quint64 load = ticketLoads_.value(key);
  // The tenant is captured now so the error report names the tenant the request was made for.
  const QString tenant = tenantId_;
  const QJsonObject params{{"p_tipo_ingresso_id", type}, {"p_data", day}};
  const backend::RpcCall call(QStringLiteral("get_adicionais_por_ingresso"), params);
  const auto answer = co_await services_.backend.client.rpc(call);
  // The answer is dropped if the catalogue is gone, the tenant changed, or the group was forgotten
  // or reloaded since.
  if (!self || tenantGeneration != tenantGeneration_ || ticketLoads_.value(key) != load) co_return;
  auto &list = ticketLists_[key];
  list.loading = false;
  const QJsonObject metadata{{"tipoIngressoId", type}, {"data", day}, {"tenantId", tenant}};
  // A transport failure and a reply that is not a JSON array are logged under different actions.
  // In both cases the list ends with loading and loaded both false.
  if (!answer || !answer->isArray()) {
    // The list stays empty; the operator goes on without these extras.
    backend::OperationalError entry;
    entry.module = kModule;
    entry.tenantId = tenant;
    entry.metadata = metadata;
    if (!answer) {
      entry.action = QStringLiteral("get_adicionais_por_ingresso");
      entry.description = QStringLiteral("Falha ao carregar adicionais do ingresso");
      entry.error = answer.error();
    } else {
      entry.action = QStringLiteral("order_bump.load");
      entry.description = QStringLiteral("Resposta inesperada ao carregar adicionais do ingresso");
      entry.error = *answer;
    }
    auto &logger = services_.backend.logger;
    // changed is emitted before the log write is awaited, so the page leaves the loading state
    // without waiting on the logger.
    emit changed();
    co_await logger.logOperationalError(std::move(entry));
    co_return;
  }
  for (const auto &row : answer->toArray()) {
    auto addon = addonFromTicketRow(row.toObject());
    // Rows whose parsed id is empty are skipped.
    if (!addon.id.isEmpty()) list.addons.append(std::move(addon));
  }
  sortAddons(list.addons);
  list.loaded = true;
  emit changed();
  emit ticketListLoaded(key);
}

void AddonCatalogue::setStandaloneDay(const QString &day) {
  if (day == standaloneDay_) return;
  standaloneDay_ = day;
  standalone_.clear();
  // The new generation makes any reply still pending for the previous day stale.
  const quint64 generation = ++standaloneGeneration_;
  // Loading starts only with both a day and a tenant; otherwise the list stays empty and not
  // loading.
  standaloneLoading_ = !day.isEmpty() && !tenantId_.isEmpty();
  emit changed();
  if (standaloneLoading_) loadStandalone(generation, tenantId_, day);
}

QCoro::Task<> AddonCatalogue::loadStandalone(quint64 generation, QString tenantId, QString day) {
  QPointer<AddonCatalogue> self(this);
  auto query = TableQuery::from(QStringLiteral("adicionais"));
  // Only the selected day's availability rows come with each add-on.
  query.select(kStandaloneColumns)
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("ativo"), true)
      .eq(QStringLiteral("adicional_disponibilidade.data"), day)
      .order(QStringLiteral("id"));
  const auto rows = co_await services_.backend.client.allRows(query);
  // The reply is dropped if the catalogue is gone or the day or tenant changed since the query was
  // sent.
  if (!self || generation != standaloneGeneration_) co_return;
  standaloneLoading_ = false;
  if (!rows) {
    backend::OperationalError entry;
    entry.module = kModule;
    entry.action = QStringLiteral("adicionais_avulsos.load");
    entry.description = QStringLiteral("Falha ao carregar adicionais avulsos");
    entry.error = rows.error();
    entry.tenantId = tenantId;
    entry.metadata = QJsonObject{{"tenantId", tenantId}, {"data", day}};
    auto &logger = services_.backend.logger;
    emit changed();
    co_await logger.logOperationalError(std::move(entry));
    co_return;
  }
  for (const auto &row : *rows) {
    // Rows that standaloneAddon gives nothing for are skipped.
    if (auto addon = standaloneAddon(row.toObject(), day)) standalone_.append(std::move(*addon));
  }
  sortAddons(standalone_);
  emit changed();
  emit standaloneLoaded();
}

}  // namespace velatto::sales
