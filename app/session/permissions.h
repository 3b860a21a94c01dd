#pragma once

#include "app/backend/backend_access.h"
#include "app/backend/realtime_channel.h"
#include "app/session/permission_state.h"
#include "app/session/staff_login.h"

#include <QObject>

#include <functional>
#include <memory>

namespace velatto::session {

// The signed-in member's permission set, loaded once per member and shared by every screen; kept
// current by change notices (window event, live channel of the park, the page becoming visible).
class Permissions : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxRetries = 5;
  static constexpr std::chrono::milliseconds kNoticeDebounce{1500};
  static constexpr qint64 kVisibilityReloadGapMs = 300'000;

  // Opens the live channel of a topic; the default opens a realtime channel on the backend.
  using ChannelFactory =
      std::function<std::unique_ptr<backend::RealtimeChannel>(const QString &topic)>;

  Permissions(backend::BackendAccess &backend, StaffLogin &login, platform::Clock &clock,
              ChannelFactory channels = {}, QObject *parent = nullptr);
  ~Permissions() override;

  // The last computed set (kept while a reload runs); `loading` until the first load ends.
  [[nodiscard]] const PermissionState &state() const { return state_; }
  [[nodiscard]] bool loading() const { return state_.loading; }
  [[nodiscard]] bool hasPermission(const QString &key) const { return state_.hasPermission(key); }
  // "master:" + user id, "tenant:" + user id, or "none".
  [[nodiscard]] QString identity() const;

  // Reloads now (drops the shared result).
  void refresh();
  // The page became visible again: reloads at most once every five minutes.
  void pageBecameVisible();
  [[nodiscard]] QJsonObject snapshot() const;

 signals:
  void changed();

 private:
  void onLoginChanged();
  QCoro::Task<> load(QString identity, quint64 generation);
  void apply(PermissionState state);
  void updateLiveChannel();
  void onPermissionsChangedEvent(const QJsonObject &detail);

  backend::BackendAccess &backend_;
  StaffLogin &login_;
  platform::Clock &clock_;
  ChannelFactory channels_;
  PermissionState state_;
  bool loadedOnce_ = false;
  QString loadedIdentity_;
  QString inFlightIdentity_;
  quint64 generation_ = 0;
  qint64 lastVisibilityReloadMs_ = 0;
  std::unique_ptr<platform::Timer> debounce_;
  std::unique_ptr<backend::RealtimeChannel> channel_;
  QString channelKey_;  // member | group | admin the channel was opened for
};

}  // namespace velatto::session
