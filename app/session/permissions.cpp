/*
 * Keeps the signed-in member's permission set current. Login changes, window events, live-channel
 * notices and the page becoming visible all lead to refresh(), which starts a load() coroutine
 * tagged with a new generation number. load() picks a path by identity: a master gets the
 * administrator state, anything that is not a tenant gets an empty state, and a tenant's row is
 * fetched with retries. The result goes to apply(), which stores it, records the identity it
 * belongs to, reopens the live channel when its key changed and emits changed(). Results from an
 * outdated generation are dropped, and the loaded and in-flight identities stop repeated login
 * signals from starting duplicate loads.
 */
#include "app/session/permissions.h"

#include "app/backend/postgrest_query.h"
#include "app/session/permission_rules.h"

#include <QJsonArray>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace velatto::session {

namespace {

// Asks for at most one admin_profiles row for the user id, with the columns named by
// permissionSelectList.
backend::TableQuery permissionQuery(const QString &userId) {
  auto query = backend::TableQuery::from(u"admin_profiles"_s);
  query.select(permissionSelectList()).eq(u"user_id"_s, userId).atMostOne();
  return query;
}

}  // namespace

Permissions::Permissions(backend::BackendAccess &backend, StaffLogin &login, platform::Clock &clock,
                         ChannelFactory channels, QObject *parent)
    : QObject(parent),
      backend_(backend),
      login_(login),
      clock_(clock),
      channels_(std::move(channels)),
      debounce_(clock.makeTimer()) {
  // Without an injected factory, channels are opened as realtime channels on the backend
  // configuration and this clock.
  if (!channels_) {
    channels_ = [this](const QString &topic) {
      return std::make_unique<backend::RealtimeChannel>(backend_.config(), clock_, topic, true);
    };
  }
  // Set before the first login check so a screen that reads the state early sees loading, not an
  // empty set that would read as a refusal.
  state_.loading = true;
  connect(&login_, &StaffLogin::changed, this, &Permissions::onLoginChanged);
  // The private channel authorises with the staff token: each refreshed one goes to it.
  connect(&backend_.staffAuth(), &backend::StaffAuth::tokenRefreshed, this,
          [this](const QJsonObject &session) {
            // A token can be refreshed while no channel is open (admin, no group, signed out);
            // then there is nothing to update.
            if (channel_)
              channel_->setAccessToken(session.value(QLatin1String("access_token")).toString());
          });
  // Only this event name is handled, and it only reloads when noticeConcernsMember says the notice
  // is about this member's group or user id.
  connect(&backend_.events(), &platform::WindowEventBus::raised, this,
          [this](const QString &name, const QJsonObject &detail) {
            if (name == platform::WindowEventBus::kPermissionsChanged)
              onPermissionsChangedEvent(detail);
          });
  // Catches a login that was already settled before this object existed; if login is still
  // loading, its later changed signal calls this again.
  onLoginChanged();
}

Permissions::~Permissions() = default;

QString Permissions::identity() const {
  const auto &actor = login_.actor();
  // Uses the real actor, not the effective profile, so a master who impersonates a tenant stays
  // "master:" and keeps the administrator state.
  if (!actor || !login_.isAuthenticated()) return u"none"_s;
  const QString userId = login_.user().value(QLatin1String("id")).toString();
  if (actor->isMaster()) return u"master:"_s + userId;
  if (actor->role == StaffProfile::kTenant) return u"tenant:"_s + userId;
  return u"none"_s;
}

void Permissions::onLoginChanged() {
  // Nothing is decided while login is loading; setLoading(false) in StaffLogin emits changed,
  // which calls this again.
  if (login_.loading()) return;
  const QString current = identity();
  // StaffLogin also emits changed on token refreshes, so repeated signals for the same member do
  // nothing, whether its set is loaded or still on its way.
  if (current == loadedIdentity_ || current == inFlightIdentity_) return;
  // Another member: everything about the previous one goes, and until the new set arrives the
  // page waits instead of showing a refusal.
  loadedOnce_ = false;
  loadedIdentity_.clear();
  state_ = PermissionState{};
  state_.loading = true;
  // With the emptied state grupoAtualId is absent, the channel key becomes empty, and the previous
  // member's channel is closed.
  updateLiveChannel();
  emit changed();
  refresh();
}

void Permissions::refresh() {
  if (login_.loading()) return;
  const QString current = identity();
  // apply() stores this identity even if identity() changes meanwhile; bumping generation_ makes
  // any load still running drop its result at its next check.
  inFlightIdentity_ = current;
  load(current, ++generation_);
}

void Permissions::pageBecameVisible() {
  const qint64 now = clock_.nowMs();
  // A stamp of 0 means no reload yet, so the first call always reloads. Example: reload at
  // 1,000,000 ms, visible again at 1,200,000 gives a gap of 200,000, which is under 300,000, so it
  // is skipped; at 1,400,000 it reloads.
  if (lastVisibilityReloadMs_ != 0 && now - lastVisibilityReloadMs_ < kVisibilityReloadGapMs)
    return;
  lastVisibilityReloadMs_ = now;
  refresh();
}

void Permissions::onPermissionsChangedEvent(const QJsonObject &detail) {
  if (noticeConcernsMember(detail, state_.grupoAtualId,
                           login_.user().value(QLatin1String("id")).toString())) {
    refresh();
  }
}

QCoro::Task<> Permissions::load(QString forIdentity, quint64 generation) {
  // Every access to members after a co_await is checked through self, because this object may have
  // been destroyed while the coroutine was suspended.
  QPointer<Permissions> self(this);
  // These two cases need no request and apply before any suspension, so they complete inside
  // refresh() itself.
  if (forIdentity.startsWith(u"master:"_s)) {
    apply(PermissionState::administrator());
    co_return;
  }
  if (!forIdentity.startsWith(u"tenant:"_s)) {
    apply(PermissionState{});
    co_return;
  }
  // Seven is the length of "tenant:", so what remains is the user id.
  const QString userId = forIdentity.mid(7);
  for (int attempt = 0;; ++attempt) {
    const auto row = co_await backend_.staffClient().maybeOne(permissionQuery(userId));
    // A newer refresh or login change has bumped generation_; this reply is for an outdated
    // request and changes nothing.
    if (!self || generation != generation_) co_return;
    // A failed request and a reply without a row both count as a failed attempt.
    if (row && *row) {
      apply(permissionsFromProfileRow(**row));
      co_return;
    }
    // Attempts run from 0 to 5: six requests in all, with a permissionRetryDelay(attempt) sleep
    // between consecutive ones.
    if (attempt >= kMaxRetries) break;
    co_await clock_.sleep(permissionRetryDelay(attempt));
    if (!self || generation != generation_) co_return;
  }
  // Five retries failed: the member gets nothing, unless an earlier load succeeded.
  if (!loadedOnce_) apply(PermissionState{});
  // Clearing the in-flight identity lets the next login change for the same member start a new
  // load.
  inFlightIdentity_.clear();
}

void Permissions::apply(PermissionState state) {
  state_ = std::move(state);
  // Falls back to the current identity when no load is recorded as running.
  loadedIdentity_ = inFlightIdentity_.isEmpty() ? identity() : inFlightIdentity_;
  inFlightIdentity_.clear();
  // Once set, later exhausted retries keep this state instead of replacing it with an empty one.
  loadedOnce_ = true;
  updateLiveChannel();
  emit changed();
}

void Permissions::updateLiveChannel() {
  const auto tenantId = login_.tenantId();
  // A channel is only opened for a non-admin member who has a group and a tenant and whose login
  // is authenticated; admins already pass every check.
  const bool wanted =
      state_.grupoAtualId && !state_.isAdmin && tenantId && login_.isAuthenticated();
  // The key joins identity, group id and tenant id with '|'. For example, "tenant:u1|g7|t3". A
  // change in any part reopens the channel, and an unchanged key keeps the open one.
  const QString key =
      wanted ? identity() + u'|' + *state_.grupoAtualId + u'|' + *tenantId : QString();
  if (key == channelKey_) return;
  channelKey_ = key;
  // A pending debounced reload belongs to the old channel and is cancelled with it.
  debounce_->stop();
  channel_.reset();
  if (!wanted) return;
  // Example topic: tenant id t3 gives "tenant:t3:acl".
  channel_ = channels_(u"tenant:"_s + *tenantId + u":acl"_s);
  connect(channel_.get(), &backend::RealtimeChannel::broadcast, this,
          [this](const QString &event, const QJsonObject &) {
            if (event != QLatin1String("acl")) return;
            // A burst of notices causes one reload, 1.5 s after the last.
            debounce_->start(kNoticeDebounce, [this] { refresh(); });
          });
  // Subscribes with the stored staff access token, or with an empty one when no session is stored;
  // later tokens come through the tokenRefreshed handler in the constructor.
  const auto session = backend_.staffSessions().load();
  channel_->subscribe(session ? session->accessToken : QString());
}

// Absent limits become JSON null, meaning no limit; keys come out in QSet iteration order, which
// is unspecified, and the group id is not included.
QJsonObject Permissions::snapshot() const {
  QJsonArray keys;
  for (const auto &key : state_.permissions) keys.append(key);
  return QJsonObject{
      {u"loading"_s, state_.loading},
      {u"isAdmin"_s, state_.isAdmin},
      {u"permissions"_s, keys},
      {u"descontoMaximoPercentual"_s, state_.descontoMaximoPercentual
                                          ? QJsonValue(*state_.descontoMaximoPercentual)
                                          : QJsonValue()},
      {u"limiteCortesiaValor"_s,
       state_.limiteCortesiaValor ? QJsonValue(*state_.limiteCortesiaValor) : QJsonValue()},
  };
}

}  // namespace velatto::session
