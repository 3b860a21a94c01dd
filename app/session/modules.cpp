/*
 * Answers which modules a tenant has. Pure helpers decide grants from slug lists: core slugs
 * always pass, and held slugs grant along dotted parent/child lines. ModuleList keeps the shell's
 * current list, reloads it when the login or tenant state changes the context, caches tenant lists
 * by id and drops stale replies by a generation counter. ModuleLookup answers single questions for
 * any tenant from memory, then session storage, then one shared backend call per tenant.
 */
#include "app/session/modules.h"

#include "app/backend/postgrest_query.h"

#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velatto::session {

namespace {

// Rows may be bare strings or objects with a "slug" field; empty or missing slugs are dropped, so
// a malformed row simply disappears.
QStringList slugsOf(const QJsonArray &rows) {
  QStringList slugs;
  for (const auto &row : rows) {
    const QString slug =
        row.isString() ? row.toString() : row.toObject().value("slug"_L1).toString();
    if (!slug.isEmpty()) slugs << slug;
  }
  return slugs;
}

// Built outside the coroutines: g++ 12 mishandles temporaries inside co_await expressions.
backend::RpcCall tenantModulesCall(const QString &tenantId) {
  return backend::RpcCall(u"get_modulos_tenant"_s, QJsonObject{{u"p_tenant_id"_s, tenantId}});
}

// The "vt_mod:" entry: {em, slugs}.
QString storedSlugs(qint64 nowMs, const QStringList &slugs) {
  const QJsonObject entry{{u"em"_s, nowMs}, {u"slugs"_s, QJsonArray::fromStringList(slugs)}};
  return QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact));
}

QString failureText(const backend::BackendError &error) {
  return error.message.isEmpty() ? ModuleList::kUnknownError : error.message;
}

}  // namespace

const QStringList &coreModules() {
  static const QStringList core{
      u"dashboard"_s,
      u"central-vendas"_s,
      u"ingressos"_s,
      u"combos"_s,
      u"promocoes"_s,
      u"adicionais"_s,
      u"pedidos"_s,
      u"clientes"_s,
      u"checkin"_s,
      u"relatorios"_s,
      u"links"_s,
      u"usuarios"_s,
      u"configuracoes"_s,
      u"auditoria"_s,
      u"wiki"_s,
      u"flutuacao-tarifaria"_s,
      u"saques"_s,
      u"financeiro.chargebacks"_s,
      u"financeiro.contas"_s,
  };
  return core;
}

bool isCoreModule(const QString &slug) {
  return std::ranges::any_of(coreModules(), [&slug](const QString &core) {
    // The dot is required: "dashboard.x" is core, "dashboardx" is not.
    return slug == core || slug.startsWith(core + u'.');
  });
}

bool modulesGrant(const QStringList &held, const QString &slug) {
  if (slug.isEmpty()) return false;
  // Grants run both ways along the dot: held "financeiro" grants "financeiro.contas", held
  // "financeiro.contas" grants "financeiro", but held "fin" grants neither; empty held entries are
  // skipped.
  return std::ranges::any_of(held, [&slug](const QString &module) {
    return !module.isEmpty() &&
           (module == slug || module.startsWith(slug + u'.') || slug.startsWith(module + u'.'));
  });
}

bool temModulo(const ModuleCheck &check, const QString &slug) {
  // Order matters: a master outside impersonation and core slugs pass even while loading; anything
  // else is refused until a non-empty list has arrived.
  if (check.masterNotImpersonating) return true;
  if (isCoreModule(slug)) return true;
  if (check.loading || check.held.isEmpty()) return false;
  return modulesGrant(check.held, slug);
}

bool temAlgumModulo(const ModuleCheck &check, const QStringList &slugs) {
  return std::ranges::any_of(slugs, [&check](const QString &s) { return temModulo(check, s); });
}

bool temTodosModulos(const ModuleCheck &check, const QStringList &slugs) {
  // An empty slug list passes here (all_of of nothing) but fails temAlgumModulo.
  return std::ranges::all_of(slugs, [&check](const QString &s) { return temModulo(check, s); });
}

ModuleContext moduleContext(const StaffLogin &login, const TenantState &tenant) {
  ModuleContext context;
  // The two fields are set independently, so a master context can still carry a tenant id; the
  // tenant state's id wins over the login's, and an empty login tenant counts as none.
  context.masterCatalogue = login.isAdminMaster() && !login.isImpersonating();
  if (!tenant.tenantId().isEmpty()) {
    context.tenantId = tenant.tenantId();
  } else if (const auto own = login.tenantId(); own && !own->isEmpty()) {
    context.tenantId = own;
  }
  return context;
}

// --- ModuleList ------------------------------------------------------------------------------

ModuleList::ModuleList(backend::BackendClient &client, QObject *parent)
    : QObject(parent), client_(client) {}

void ModuleList::follow(StaffLogin &login, TenantState &tenant) {
  auto reconsider = [this, &login, &tenant] {
    const ModuleContext context = moduleContext(login, tenant);
    // Loads on the first call, then only when the context really changed, so repeated changed()
    // signals with the same login and tenant send no request.
    if (!started_ || context != context_) load(context);
  };
  connect(&login, &StaffLogin::changed, this, reconsider);
  connect(&tenant, &TenantState::changed, this, reconsider);
  reconsider();
}

QCoro::Task<> ModuleList::load(ModuleContext context) {
  co_await read(std::move(context), false);
}

QCoro::Task<> ModuleList::refetch() {
  // Removing the cached list and passing ignoreCache forces a backend read; for the master
  // catalogue there is nothing cached to drop.
  if (context_.tenantId) byTenant_.remove(*context_.tenantId);
  co_await read(context_, true);
}

ModuleCheck ModuleList::check() const {
  return ModuleCheck{context_.masterCatalogue, loading_, slugs()};
}

bool ModuleList::temModulo(const QString &slug) const {
  return session::temModulo(check(), slug);
}

bool ModuleList::temAlgumModulo(const QStringList &slugs) const {
  return session::temAlgumModulo(check(), slugs);
}

bool ModuleList::temTodosModulos(const QStringList &slugs) const {
  return session::temTodosModulos(check(), slugs);
}

QStringList ModuleList::slugs() const {
  return slugsOf(modules_);
}

QCoro::Task<> ModuleList::read(ModuleContext context, bool ignoreCache) {
  QPointer<ModuleList> self(this);
  // Each read takes a new generation; its reply is applied only if no later read started
  // meanwhile.
  const auto my = ++generation_;
  // The old list stays when the same context is read again, so a refetch keeps showing the
  // previous modules while loading; a new context starts empty.
  if (!started_ || context != context_) modules_ = {};
  started_ = true;
  context_ = context;
  error_.clear();

  if (!context.masterCatalogue && !context.tenantId) {
    modules_ = {};
    loading_ = false;
    emit changed();
    co_return;
  }
  // Tenant lists are served from byTenant_ unless refetching; the catalogue always goes to the
  // backend.
  if (!context.masterCatalogue && !ignoreCache && byTenant_.contains(*context.tenantId)) {
    modules_ = byTenant_.value(*context.tenantId);
    loading_ = false;
    emit changed();
    co_return;
  }
  loading_ = true;
  emit changed();

  backend::BackendResult<QJsonArray> rows;
  if (context.masterCatalogue) {
    auto query = backend::TableQuery::from(u"modulos_sistema"_s);
    query.select(u"slug,nome,path,categoria,icone,parent_slug,ordem"_s)
        .eq(u"ativo"_s, true)
        .order(u"ordem"_s);
    rows = co_await client_.rows(query);
  } else {
    const backend::RpcCall call = tenantModulesCall(*context.tenantId);
    const auto result = co_await client_.rpc(call);
    if (result) {
      // A reply that is not an array becomes an empty list, not an error.
      rows = result->toArray();
    } else {
      rows = std::unexpected(result.error());
    }
  }
  // Drops the reply if the object was destroyed during the wait or a newer read took over, so an
  // earlier tenant's answer never overwrites the current one.
  if (!self || my != generation_) co_return;

  if (rows) {
    modules_ = *rows;
    // Only successful tenant lists are cached; a failure leaves the cache as it was and empties
    // the shown list.
    if (!context.masterCatalogue) byTenant_.insert(*context.tenantId, *rows);
  } else {
    modules_ = {};
    error_ = failureText(rows.error());
  }
  loading_ = false;
  emit changed();
}

// --- ModuleLookup ----------------------------------------------------------------------------

ModuleLookup::ModuleLookup(backend::BackendClient &client,
                           platform::KeyValueStorage &sessionStorage, platform::Clock &clock,
                           QObject *parent)
    : QObject(parent), client_(client), session_(sessionStorage), clock_(clock) {}

ModuleLookup::Slugs ModuleLookup::cached(const QString &tenantId) {
  const qint64 now = clock_.nowMs();
  // Fresh means stored less than kFresh ago and not in the future: stored at 1,000, now 600,999 is
  // fresh, now 601,000 is not.
  const auto young = [now](qint64 at) { return now - at >= 0 && now - at < kFresh.count(); };
  if (const auto it = memory_.constFind(tenantId);
      it != memory_.constEnd() && young(it->storedAtMs))
    return it->slugs;

  const auto stored = session_.getItem(kStoragePrefix + tenantId);
  if (!stored) return std::nullopt;
  const QJsonObject entry = QJsonDocument::fromJson(stored->toUtf8()).object();
  const QJsonValue at = entry.value("em"_L1);
  const QJsonValue slugs = entry.value("slugs"_L1);
  // Unparsable JSON yields an empty object, so a broken entry fails these type checks and counts
  // as absent, like an expired one.
  if (!at.isDouble() || !slugs.isArray() || !young(static_cast<qint64>(at.toDouble())))
    return std::nullopt;
  Entry fromStorage{static_cast<qint64>(at.toDouble()), slugsOf(slugs.toArray())};
  // Copied into memory with its stored timestamp, so it still expires when the stored entry would.
  memory_.insert(tenantId, fromStorage);
  return fromStorage.slugs;
}

QCoro::Task<ModuleLookup::Slugs> ModuleLookup::fetch(QString tenantId) {
  QPointer<ModuleLookup> self(this);
  const backend::RpcCall call = tenantModulesCall(tenantId);
  const auto result = co_await client_.rpc(call);
  if (!result) co_return std::nullopt;  // nothing kept: the next question asks again
  const QStringList slugs = slugsOf(result->toArray());
  // If the lookup was destroyed during the call, the answer is still returned but neither cache is
  // touched.
  if (!self) co_return slugs;
  const qint64 now = clock_.nowMs();
  memory_.insert(tenantId, Entry{now, slugs});
  session_.setItem(kStoragePrefix + tenantId, storedSlugs(now, slugs));
  co_return slugs;
}

QCoro::Task<bool> ModuleLookup::hasModule(QString tenantId, QString slug) {
  // Core slugs pass before any tenant check, even with an empty tenant id.
  if (isCoreModule(slug)) co_return true;
  if (tenantId.isEmpty()) co_return false;
  if (const auto known = cached(tenantId)) co_return modulesGrant(*known, slug);

  // One flight per tenant id: concurrent questions for that tenant await the same fetch instead of
  // each calling the backend.
  auto &slot = flights_[tenantId];
  if (!slot) slot = std::make_shared<Flight>();
  // Held here so the flight outlives this object if the window goes away mid-call.
  const std::shared_ptr<Flight> flight = slot;
  std::function<QCoro::Task<Slugs>()> start = [this, tenantId] { return fetch(tenantId); };
  const Slugs slugs = co_await flight->run(std::move(start));
  // A failed fetch answers yes, and since nothing was cached the next question asks the backend
  // again.
  if (!slugs) co_return true;
  co_return modulesGrant(*slugs, slug);
}

}  // namespace velatto::session
