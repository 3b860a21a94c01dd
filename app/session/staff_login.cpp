/*
 * Holds the staff member's login state in user_, session_, actor_ and impersonation_, and
 * announces each change with changed(). State arrives through signIn(), through restore() at
 * start-up (stored session first, then the backend's current session) and through the auth signals
 * for sign-in elsewhere, sign-out and token refresh. Each path gets the profile from
 * loadProfile(), which reads admin_profiles and falls back to a database function. A generation
 * counter, bumped by sign-in, sign-out and a sign-in from elsewhere, lets a coroutine that resumes
 * after a newer change drop its result. Impersonation lets a master act as a tenant member, is
 * kept in local storage and is audited when it starts and stops.
 */
#include "app/session/staff_login.h"

#include "app/backend/postgrest_query.h"
#include "app/platform/console.h"
#include "app/platform/window_event_bus.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace velatto::session {

using backend::BackendError;
using backend::BackendResult;
using backend::TableQuery;

namespace {

// Only these two refresh failures let loadProfile go on to the fallback function; any other
// refresh failure ends with no profile.
bool isRetryableNetworkError(const BackendError &error) {
  return error.code == BackendError::kNetwork || error.code == BackendError::kTimeout;
}

}  // namespace

StaffLogin::StaffLogin(backend::BackendAccess &backend, platform::KeyValueStorage &localStorage,
                       platform::Clock &clock, QObject *parent)
    : QObject(parent), backend_(backend), local_(localStorage), clock_(clock) {
  auto &auth = backend_.staffAuth();
  // signIn sets signingIn_ so its own sign-in signal is not handled as one from elsewhere; signIn
  // loads the profile itself.
  connect(&auth, &backend::StaffAuth::signedIn, this, [this](const QJsonObject &session) {
    if (signingIn_) return;
    onSignedInElsewhere(session);
  });
  // Bumping generation_ makes loads still running for the old user drop their results.
  connect(&auth, &backend::StaffAuth::signedOut, this, [this] {
    ++generation_;
    clearState();
    emit changed();
  });
  // Only the session JSON is replaced; user and profile stay as they are.
  connect(&auth, &backend::StaffAuth::tokenRefreshed, this, [this](const QJsonObject &session) {
    session_ = session;
    emit changed();
  });
  // Read before any login is known; profile() only applies it once the actor turns out to be a
  // master.
  impersonation_ = storedImpersonation();
}

std::optional<StaffProfile> StaffLogin::profile() const {
  if (!actor_) return std::nullopt;
  // For any actor that is not a master, a stored impersonation leaves the effective profile
  // unchanged.
  if (!impersonation_ || !actor_->isMaster()) return actor_;
  StaffProfile effective = *actor_;
  effective.role = StaffProfile::kTenant;
  effective.tenantId = impersonation_->tenantId;
  effective.tenant = TenantSummary{impersonation_->tenantId, impersonation_->tenantName,
                                   impersonation_->tenantSlug, false};
  return effective;
}

bool StaffLogin::isAdminTenant() const {
  const auto effective = profile();
  return effective && effective->role == StaffProfile::kTenant;
}

std::optional<QString> StaffLogin::tenantId() const {
  // The impersonated tenant takes precedence over the actor's own tenant.
  if (impersonation_) return impersonation_->tenantId;
  if (actor_) return actor_->tenantId;
  return std::nullopt;
}

void StaffLogin::setLoading(bool loading) {
  // Emits changed only on a real change, so repeated setLoading(false) calls signal once.
  if (loading_ == loading) return;
  loading_ = loading;
  emit changed();
}

void StaffLogin::clearState() {
  user_ = {};
  session_ = {};
  actor_.reset();
}

std::optional<Impersonation> StaffLogin::storedImpersonation() const {
  const auto stored = local_.getItem(kImpersonationKey);
  if (!stored) return std::nullopt;
  // Text that is not a JSON object yields an empty object, so every field reads empty and the
  // completeness check refuses it.
  const auto json = QJsonDocument::fromJson(stored->toUtf8()).object();
  Impersonation tenant{json.value(QLatin1String("tenantId")).toString(),
                       json.value(QLatin1String("tenantName")).toString(),
                       json.value(QLatin1String("tenantSlug")).toString()};
  // Only a complete record is restored.
  if (tenant.tenantId.isEmpty() || tenant.tenantName.isEmpty() || tenant.tenantSlug.isEmpty()) {
    return std::nullopt;
  }
  return tenant;
}

QCoro::Task<BackendResult<std::optional<StaffProfile>>> StaffLogin::loadProfile(
    QString userId, bool acceptSuspended) {
  QPointer<StaffLogin> self(this);
  auto query = TableQuery::from(u"admin_profiles"_s);
  // All matching rows are requested and only the first is used.
  query.select(profileSelectList()).eq(u"user_id"_s, userId);
  auto request = query.toRequest(backend_.config().backendUrl);
  request.timeout = kProfileTimeout;
  request.setHeader("Content-Type", "application/json");
  const auto reply = co_await backend_.staffClient().send(request);
  // A destroyed object answers "no profile" rather than an error.
  if (!self) co_return std::optional<StaffProfile>{};

  if (reply.isSuccess()) {
    const auto rows = QJsonDocument::fromJson(reply.body).array();
    // acceptSuspended is passed through to profileFromRow. signIn passes true, so it can refuse a
    // suspended tenant with its own message; the restore paths and the sign-in-elsewhere path pass
    // false. An empty array falls through to the fallback.
    if (!rows.isEmpty()) co_return profileFromRow(rows.first().toObject(), acceptSuspended);
  } else if (reply.status == 401) {
    const auto refreshed = co_await backend_.staffAuth().refreshSession();
    if (!self) co_return std::optional<StaffProfile>{};
    if (!refreshed && !isRetryableNetworkError(refreshed.error())) {
      co_return std::optional<StaffProfile>{};
    }
  }

  // Time-out, network failure, a refused read or no row: ask the database function.
  // (Arguments are built before co_await: g++ 12 miscompiles initializer lists inside it.)
  const QJsonObject params{{u"p_user_id"_s, userId}};
  const auto fallback =
      co_await backend_.staffClient().rpc(u"get_admin_profile_by_user_id"_s, params);
  if (!self) co_return std::optional<StaffProfile>{};
  if (!fallback) co_return std::unexpected(fallback.error());
  QJsonObject row;
  // The function may answer with an array of rows or with a single object. The first row or the
  // object is used, and an empty one means no profile.
  if (fallback->isArray()) {
    const QJsonArray rows = fallback->toArray();
    if (!rows.isEmpty()) row = rows.first().toObject();
  } else {
    row = fallback->toObject();
  }
  if (row.isEmpty()) co_return std::optional<StaffProfile>{};
  co_return profileFromRow(row, acceptSuspended);
}

QCoro::Task<std::expected<StaffProfile, LoginFailure>> StaffLogin::signIn(QString email,
                                                                          QString password,
                                                                          QString captchaToken) {
  QPointer<StaffLogin> self(this);
  // Any sign-out or sign-in elsewhere during the awaits bumps generation_, and the check before
  // the state is stored then discards this result.
  const auto my = ++generation_;
  signingIn_ = true;
  setLoading(true);
  // Every return path that still has the object calls finish, so signingIn_ and loading always
  // end.
  auto finish = [this, self] {
    if (!self) return;
    signingIn_ = false;
    setLoading(false);
  };

  const auto signedIn = co_await backend_.staffAuth().signInWithPassword(email, std::move(password),
                                                                         std::move(captchaToken));
  if (!self) co_return std::unexpected(LoginFailure{});
  if (!signedIn) {
    finish();
    // Auth failures keep their message and HTTP status; a profile-load error is reported with
    // status 500.
    co_return std::unexpected(LoginFailure{signedIn.error().message, signedIn.error().status});
  }

  const auto loaded = co_await loadProfile(signedIn->userId(), true);
  if (!self) co_return std::unexpected(LoginFailure{});
  if (!loaded) {
    finish();
    co_return std::unexpected(LoginFailure{loaded.error().message, 500});
  }
  const auto &found = *loaded;
  // The suspended-tenant case is checked before the no-profile case, and masters are exempt from
  // it. Both refusals sign out again, so no backend session without an accepted profile is left
  // behind.
  if (found && found->tenantSuspended() && !found->isMaster()) {
    co_await backend_.staffAuth().signOut();
    if (self) finish();
    co_return std::unexpected(LoginFailure{kSuspended, 403});
  }
  if (!found) {
    co_await backend_.staffAuth().signOut();
    if (self) finish();
    co_return std::unexpected(LoginFailure{kNotAuthorized, 403});
  }
  // Even a valid profile is discarded if the login state changed meanwhile; the caller gets a
  // failure with an empty message.
  if (my != generation_) {
    finish();
    co_return std::unexpected(LoginFailure{});
  }

  user_ = signedIn->user;
  session_ = signedIn->toJson();
  actor_ = *found;
  // A fresh sign-in silently drops any stored impersonation and the stored user tenant id.
  endImpersonation(false);
  local_.removeItem(kUserTenantKey);
  // Started without being awaited, so sign-in completes before these writes finish.
  registerLogin(*found);
  finish();
  co_return *found;
}

void StaffLogin::registerLogin(const StaffProfile &profile) {
  // Fire and forget: none of these may hold up or fail the sign-in.
  [](backend::BackendAccess &backend, StaffProfile p, QString now) -> QCoro::Task<> {
    auto update = TableQuery::from(u"admin_profiles"_s);
    // Stamps ultimo_login with the clock's ISO UTC time, then records the login through
    // register_admin_login with a null IP and the configured user agent.
    update.update(QJsonObject{{u"ultimo_login"_s, now}}).eq(u"id"_s, p.id);
    co_await backend.staffClient().run(update);
    const QJsonObject params{{u"p_ip_address"_s, QJsonValue()},
                             {u"p_user_agent"_s, backend.config().userAgent}};
    co_await backend.staffClient().rpc(u"register_admin_login"_s, params);
  }(backend_, profile, clock_.nowIsoUtc());

  // Runs only for a member with a tenant whose crmUserId is empty; the invoked function receives
  // the profile id and email.
  if (profile.tenantId && profile.crmUserId.isEmpty()) {
    [](backend::BackendAccess &backend, StaffProfile p) -> QCoro::Task<> {
      const QJsonObject body{
          {u"action"_s, u"sync_on_login"_s}, {u"profile_id"_s, p.id}, {u"email"_s, p.email}};
      co_await backend.staffClient().invoke(u"parlivo-crm-sync"_s, body);
    }(backend_, profile);
  }
}

QCoro::Task<> StaffLogin::restore() {
  QPointer<StaffLogin> self(this);
  // Restore only reads generation_ and never bumps it, so a sign-in or sign-out that happens while
  // it waits takes precedence.
  const auto my = generation_;
  const auto stored = backend_.staffSessions().load();
  if (stored && !stored->userId().isEmpty()) {
    // Fast path: the stored session is used at once; the backend path checks it afterwards.
    backend_.staffSessions().rewriteCookie();
    user_ = stored->user;
    session_ = stored->toJson();
    const auto loaded = co_await loadProfile(stored->userId(), false);
    if (!self) co_return;
    // A failed load or a newer generation leaves actor_ as it was; a successful load with no row
    // leaves it empty.
    if (my == generation_ && loaded) actor_ = *loaded;
    // Loading ends as soon as the stored session's profile is read; the backend check below may
    // still replace or clear it.
    setLoading(false);
    emit changed();
  }
  co_await restoreFromBackend();
  // Without a stored session, loading ends here; setLoading only signals on a real change.
  if (self) setLoading(false);
}

QCoro::Task<> StaffLogin::restoreFromBackend() {
  QPointer<StaffLogin> self(this);
  const auto my = generation_;
  const auto current = co_await backend_.staffAuth().currentSession();
  if (!self || my != generation_) co_return;
  if (!current) {
    const QString message = current.error().message;
    // Only an error mentioning "Refresh Token" or "Invalid" clears the stored session and state.
    // Any other error keeps what the fast path restored.
    if (message.contains(u"Refresh Token"_s) || message.contains(u"Invalid"_s)) {
      backend_.staffSessions().remove();
      backend_.staffSessions().removeDefaultSessionKey(backend_.config().backendUrl);
      clearState();
      emit changed();
    }
    co_return;
  }
  const auto &session = *current;
  // With no current session, state is cleared only when the fast path found no profile.
  if (!session) {
    if (!actor_) {
      clearState();
      emit changed();
    }
    co_return;
  }
  user_ = session->user;
  session_ = session->toJson();
  const auto loaded = co_await loadProfile(session->userId(), false);
  if (!self || my != generation_) co_return;
  if (!loaded) co_return;  // keep what the fast path found
  // The backend holds a session but no staff profile for it, so that session is signed out and the
  // state cleared.
  if (!*loaded) {
    co_await backend_.staffAuth().signOut();
    if (!self) co_return;
    clearState();
  } else {
    actor_ = **loaded;
  }
  emit changed();
}

QCoro::Task<> StaffLogin::onSignedInElsewhere(QJsonObject session) {
  QPointer<StaffLogin> self(this);
  const QString userId =
      session.value(QLatin1String("user")).toObject().value(QLatin1String("id")).toString();
  // Ignores events without a user id and events for the user already held.
  if (userId.isEmpty() || userId == user_.value(QLatin1String("id")).toString()) co_return;
  const auto my = ++generation_;
  const auto loaded = co_await loadProfile(userId, false);
  if (!self || my != generation_) co_return;
  // Unlike restoreFromBackend, a load error here is treated like a missing profile and signs out.
  if (!loaded || !*loaded) {
    co_await backend_.staffAuth().signOut();
    if (!self) co_return;
    clearState();
  } else {
    user_ = session.value(QLatin1String("user")).toObject();
    session_ = session;
    actor_ = **loaded;
  }
  emit changed();
}

QCoro::Task<> StaffLogin::signOut() {
  QPointer<StaffLogin> self(this);
  // Bumped before the backend call, so pending loads ignore their results even before sign-out
  // returns.
  ++generation_;
  co_await backend_.staffAuth().signOut();
  if (!self) co_return;
  // Removes the stored session, impersonation, user tenant id and tenant cache. kTenantChanged
  // tells other listeners the tenant is gone, then the page is sent to /login.
  backend_.staffSessions().remove();
  clearState();
  endImpersonation(false);
  local_.removeItem(kUserTenantKey);
  local_.removeItem(kTenantCacheKey);
  backend_.events().raise(platform::WindowEventBus::kTenantChanged);
  emit changed();
  emit navigationRequested(u"/login"_s);
}

QCoro::Task<bool> StaffLogin::refreshSession() {
  const auto refreshed = co_await backend_.staffAuth().refreshSession();
  // Reports only whether the refresh succeeded; errors are not passed on.
  co_return refreshed.has_value();
}

QCoro::Task<std::expected<void, QString>> StaffLogin::updateProfile(QString nome, QString telefone,
                                                                    QString avatarUrl) {
  QPointer<StaffLogin> self(this);
  // Without a loaded actor nothing is written. After the write the profile is reloaded so actor_
  // matches the stored values; a failed reload keeps the old actor but still emits changed.
  if (!actor_) co_return std::unexpected(u"Perfil nao carregado"_s);
  auto update = TableQuery::from(u"admin_profiles"_s);
  update
      .update(QJsonObject{{u"nome"_s, nome},
                          {u"telefone"_s, telefone},
                          {u"avatar_url"_s, avatarUrl},
                          {u"updated_at"_s, clock_.nowIsoUtc()}})
      .eq(u"id"_s, actor_->id);
  const auto written = co_await backend_.staffClient().run(update);
  if (!self) co_return {};
  if (!written) co_return std::unexpected(written.error().message);
  const auto reloaded = co_await loadProfile(actor_->userId, false);
  if (!self) co_return {};
  if (reloaded && *reloaded) actor_ = **reloaded;
  emit changed();
  co_return {};
}

void StaffLogin::endImpersonation(bool announce) {
  // The storage key is removed in any case; kTenantChanged is raised only when announcing and an
  // impersonation was actually active.
  const bool was = impersonation_.has_value();
  impersonation_.reset();
  local_.removeItem(kImpersonationKey);
  if (announce && was) backend_.events().raise(platform::WindowEventBus::kTenantChanged);
}

QCoro::Task<> StaffLogin::startImpersonation(Impersonation tenant) {
  QPointer<StaffLogin> self(this);
  // Callers that are not masters return silently. State, storage and the tenant event change
  // before the audit is awaited, so an audit failure does not undo them. Example navigation: slug
  // "loja1" gives "/painel?tenant=loja1".
  if (!isAdminMaster()) co_return;
  impersonation_ = tenant;
  local_.setItem(kImpersonationKey,
                 QString::fromUtf8(QJsonDocument(QJsonObject{{u"tenantId"_s, tenant.tenantId},
                                                             {u"tenantName"_s, tenant.tenantName},
                                                             {u"tenantSlug"_s, tenant.tenantSlug}})
                                       .toJson(QJsonDocument::Compact)));
  local_.setItem(kUserTenantKey, tenant.tenantId);
  backend_.events().raise(platform::WindowEventBus::kTenantChanged);
  emit changed();
  co_await writeImpersonationAudit(tenant, true);
  if (self) emit navigationRequested(u"/painel?tenant="_s + tenant.tenantSlug);
}

QCoro::Task<> StaffLogin::stopImpersonation() {
  QPointer<StaffLogin> self(this);
  // The audit is written before impersonation ends, while the tenant is still known. Nothing
  // changes when the caller is not a master or no impersonation is active.
  if (!isAdminMaster() || !impersonation_) co_return;
  const Impersonation tenant = *impersonation_;
  co_await writeImpersonationAudit(tenant, false);
  if (!self) co_return;
  endImpersonation(false);
  local_.removeItem(kUserTenantKey);
  backend_.events().raise(platform::WindowEventBus::kTenantChanged);
  emit changed();
  emit navigationRequested(u"/master/clientes"_s);
}

QCoro::Task<> StaffLogin::writeImpersonationAudit(const Impersonation &tenant, bool starting) {
  QPointer<StaffLogin> self(this);
  // Both callers reach this point right after checking isAdminMaster with no suspension in
  // between, so actor_ holds a master. The copy keeps the entry fixed even if actor_ changes
  // during the write.
  const StaffProfile master = *actor_;
  backend::AuditEntry entry;
  entry.userId = master.userId;
  entry.action = starting ? u"impersonate_start"_s : u"impersonate_stop"_s;
  entry.module = u"tenants"_s;
  entry.description = (starting ? u"Admin Master iniciou impersonação da empresa: "_s
                                : u"Admin Master encerrou impersonação da empresa: "_s) +
                      tenant.tenantName + u" ("_s + tenant.tenantSlug + u")"_s;
  entry.entityType = u"tenant"_s;
  entry.entityId = tenant.tenantId;
  entry.tenantId = tenant.tenantId;
  entry.severity = u"warning"_s;
  entry.userAgent = backend_.config().userAgent;
  entry.metadata = QJsonObject{{u"admin_master_id"_s, master.id},
                               {u"admin_master_email"_s, master.email},
                               {u"admin_master_nome"_s, master.nome},
                               {u"tenant_id"_s, tenant.tenantId},
                               {u"tenant_nome"_s, tenant.tenantName},
                               {u"tenant_slug"_s, tenant.tenantSlug},
                               {u"action"_s, starting ? u"entrar_painel"_s : u"sair_painel"_s},
                               {u"timestamp"_s, clock_.nowIsoUtc()}};
  const auto written = co_await backend_.auditLog().write(entry);
  if (!self) co_return;
  // A failed audit write is only logged to the host console; callers carry on.
  if (!written) {
    platform::hostConsole().error(u"Erro ao registrar auditoria de impersonação:"_s + u' ' +
                                  written.error().message);
  }
}

}  // namespace velatto::session
