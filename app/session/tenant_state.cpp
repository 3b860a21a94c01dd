/*
 * Keeps the current tenant for the page. It builds a lookup from the page address, the stored
 * tenant id and a `tenant_slug` cookie, and answers from a matching cached row in local storage;
 * it reads `tenants` through the shared client when no row matches, when the cache is stale or
 * when a refetch asks. Every load ends in settle, which updates the state, pushes the id to
 * PageState and emits changed. A generation counter and a QPointer make a load drop its answer
 * when a newer load has started or the object is gone.
 */
#include "app/session/tenant_state.h"

#include "app/backend/postgrest_query.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace velatto::session {

namespace {

std::optional<QString> nonEmptyText(const QJsonObject &row, QLatin1StringView field) {
  const auto value = row.value(field);
  if (!value.isString() || value.toString().isEmpty()) return std::nullopt;
  return value.toString();
}

backend::TableQuery tenantQuery(const TenantLookup &lookup) {
  auto query = backend::TableQuery::from(u"tenants"_s);
  // Only active rows are asked for, so an inactive tenant comes back as no single row and settles
  // as not found.
  query.select(u"*"_s).eq(u"ativo"_s, true);
  switch (lookup.by) {
    case TenantLookup::By::Domain:
      query.eq(u"dominio_personalizado"_s, lookup.value);
      break;
    case TenantLookup::By::Id:
      query.eq(u"id"_s, lookup.value);
      break;
    case TenantLookup::By::Slug:
      query.eq(u"slug"_s, lookup.value);
      break;
  }
  return query;
}

}  // namespace

std::optional<Tenant> Tenant::fromRow(const QJsonObject &row) {
  Tenant tenant;
  tenant.id = row.value("id"_L1).toString();
  if (tenant.id.isEmpty()) return std::nullopt;
  tenant.slug = row.value("slug"_L1).toString();
  tenant.nome = row.value("nome"_L1).toString();
  // A missing `ativo` counts as active and a missing `bloqueado` as not suspended; only explicit
  // booleans change them.
  tenant.ativo = row.value("ativo"_L1) != QJsonValue(false);
  tenant.bloqueado = row.value("bloqueado"_L1) == QJsonValue(true);
  tenant.bloqueioMensagem = nonEmptyText(row, "bloqueio_mensagem"_L1);
  tenant.dominioPersonalizado = nonEmptyText(row, "dominio_personalizado"_L1);
  tenant.plano = nonEmptyText(row, "plano"_L1);
  tenant.row = row;
  return tenant;
}

TenantState::TenantState(Ports ports, QObject *parent) : QObject(parent), ports_(std::move(ports)) {
  connect(&ports_.events, &platform::WindowEventBus::raised, this, [this](const QString &name) {
    if (name == platform::WindowEventBus::kTenantChanged) load(false);
  });
}

QCoro::Task<> TenantState::start() {
  co_await load(false);
}

QCoro::Task<> TenantState::refetch() {
  co_await load(true);
}

void TenantState::routeChanged() {
  const QString named =
      QUrlQuery(QUrl(ports_.page.url())).queryItemValue(u"tenant"_s, QUrl::FullyDecoded).trimmed();
  if (named.isEmpty()) return;
  // No new load is needed when one is already under way for the same identifier, or when the
  // loaded tenant already answers to the name by its slug, its id or "id:" + id.
  if (loading_ && requested_ == named) return;
  if (tenant_ &&
      (named == tenant_->slug || named == tenant_->id || named == u"id:"_s + tenant_->id))
    return;
  load(false);
}

void TenantState::userTenantIdChanged() {
  // The value is compared with the id seen at the last load or store, so the program's own writes
  // to storage do not start another load.
  if (ports_.localStorage.getItem(kUserTenantKey) == seenUserTenantId_) return;
  load(false);
}

std::optional<Tenant> TenantState::usableCachedRow(const TenantLookup &lookup) const {
  const auto stored = ports_.localStorage.getItem(kCacheKey);
  if (!stored) return std::nullopt;
  const QJsonObject row = QJsonDocument::fromJson(stored->toUtf8()).object();
  auto cached = Tenant::fromRow(row);
  // An inactive or suspended tenant is never taken from the cache: the backend decides again.
  if (!cached || !cached->ativo || cached->bloqueado || !tenantRowMatches(row, lookup)) {
    return std::nullopt;
  }
  return cached;
}

bool TenantState::cacheIsFresh() const {
  const auto stored = ports_.localStorage.getItem(kCacheTimeKey);
  if (!stored) return false;
  bool ok = false;
  const qint64 at = stored->toLongLong(&ok);
  const qint64 age = ports_.clock.nowMs() - at;
  // With kCacheFresh at 600000 ms, a row stored at 1000 is fresh at 500000 (age 499000) and stale
  // at 601000. An unparsable time counts as stale, and so does a negative age, as after the clock
  // goes back.
  return ok && age >= 0 && age < kCacheFresh.count();
}

void TenantState::store(const Tenant &tenant) {
  auto &local = ports_.localStorage;
  local.setItem(kCacheKey,
                QString::fromUtf8(QJsonDocument(tenant.row).toJson(QJsonDocument::Compact)));
  local.setItem(kCacheTimeKey, QString::number(ports_.clock.nowMs()));
  // The id is recorded as seen, so userTenantIdChanged does not reload for this write.
  local.setItem(kUserTenantKey, tenant.id);
  seenUserTenantId_ = tenant.id;
}

void TenantState::settle(std::optional<Tenant> tenant, QString error) {
  tenant_ = std::move(tenant);
  error_ = std::move(error);
  loading_ = false;
  ports_.page.setTenantId(tenantId());
  emit changed();
}

QCoro::Task<> TenantState::load(bool readEvenWhenFresh) {
  QPointer<TenantState> self(this);
  // Each load takes a new generation; only the latest load may settle after the read below.
  const auto my = ++generation_;
  seenUserTenantId_ = ports_.localStorage.getItem(kUserTenantKey);

  auto identifier = tenantIdentifier(QUrl(ports_.page.url()), seenUserTenantId_);
  requested_ = identifier;
  if (!identifier) {
    settle(std::nullopt, {});
    co_return;
  }
  // A non-blank `tenant_slug` cookie replaces the identifier taken from the address, but only once
  // the address has named a tenant.
  if (ports_.cookies) {
    if (const auto cookie = ports_.cookies(kSlugCookie); cookie && !cookie->trimmed().isEmpty()) {
      identifier = cookie->trimmed();
    }
  }
  const auto lookup = tenantLookup(*identifier);
  if (!lookup || (lookup->by == TenantLookup::By::Id && !isUuid(lookup->value))) {
    // Not an address of any row: no need to ask.
    settle(std::nullopt, kNotFound);
    co_return;
  }

  if (auto cached = usableCachedRow(*lookup)) {
    settle(std::move(cached), {});
    // A matching cached row is shown at once. The backend is still read when the caller asked for
    // it or when the stored time is ten minutes old or more, or unknown, and that read then
    // replaces the cached row.
    if (!readEvenWhenFresh && cacheIsFresh()) co_return;
  } else {
    loading_ = true;
    error_.clear();
    emit changed();
  }

  const backend::TableQuery query = tenantQuery(*lookup);
  const auto read = co_await ports_.client.one(query);
  // The object may be gone, or a newer load may have started, while this one waited; in either
  // case this answer is dropped.
  if (!self || my != generation_) co_return;
  if (!read) {
    const auto &failure = read.error();
    // No single row means the lookup matched nothing; other failures keep the backend's message,
    // or use kLoadFailed when that message is empty.
    QString message =
        failure.code == backend::BackendError::kNoSingleRow ? kNotFound : failure.message;
    settle(std::nullopt, message.isEmpty() ? kLoadFailed : message);
    co_return;
  }
  auto loaded = Tenant::fromRow(*read);
  if (!loaded) {
    settle(std::nullopt, kNotFound);
    co_return;
  }
  store(*loaded);
  settle(std::move(loaded), {});
}

QJsonObject TenantState::snapshot() const {
  return QJsonObject{{u"tenant"_s, tenant_ ? QJsonValue(tenant_->row) : QJsonValue()},
                     {u"tenantId"_s, tenant_ ? QJsonValue(tenant_->id) : QJsonValue()},
                     {u"tenantSlug"_s, tenant_ ? QJsonValue(tenant_->slug) : QJsonValue()},
                     {u"loading"_s, loading_},
                     {u"error"_s, error_.isEmpty() ? QJsonValue() : QJsonValue(error_)},
                     {u"isReady"_s, isReady()}};
}

}  // namespace velatto::session
