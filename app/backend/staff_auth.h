#pragma once

#include "app/backend/backend_error.h"
#include "app/backend/failure_reporter.h"
#include "app/backend/http_transport.h"
#include "app/backend/single_flight.h"
#include "app/backend/staff_session_store.h"
#include "app/platform/runtime_config.h"

#include <QObject>

namespace velatto::backend {

// The staff client's authentication: password sign-in, refresh, the current session and user,
// local sign-out, and the automatic refresh that keeps the stored session alive. The session lives
// in the StaffSessionStore; every change is announced.
class StaffAuth : public QObject {
  Q_OBJECT

 public:
  // A session this close to its end is refreshed before use, and by the automatic refresh.
  static constexpr std::chrono::milliseconds kExpiryMargin{90'000};
  static constexpr std::chrono::milliseconds kAutoRefreshTick{30'000};

  StaffAuth(const platform::RuntimeConfig &config, HttpTransport &transport,
            FailureReporter &failures, StaffSessionStore &store, platform::Clock &clock,
            QObject *parent = nullptr);
  ~StaffAuth() override;

  // The captcha token is sent only when there is one.
  QCoro::Task<BackendResult<StaffSession>> signInWithPassword(QString email, QString password,
                                                              QString captchaToken = {});
  // One refresh at a time; callers that arrive meanwhile share its outcome. A refused refresh
  // token ends the session; a network failure keeps it for a later try.
  QCoro::Task<BackendResult<StaffSession>> refreshSession();
  // The stored session, refreshed first when it is about to end; none when signed out.
  QCoro::Task<BackendResult<std::optional<StaffSession>>> currentSession();
  // The user of the stored session as the auth service sees it now.
  QCoro::Task<BackendResult<QJsonObject>> currentUser();
  // Local sign-out: the service is told (its answer does not matter) and the session, its cookie
  // and the backend client's default key are always removed.
  QCoro::Task<BackendResult<void>> signOut();

  // The bearer for a staff-client request: the session's token, refreshed when about to end.
  QCoro::Task<std::optional<QString>> accessTokenForRequest();
  [[nodiscard]] std::optional<StaffSession> storedSession() const { return store_.load(); }

  void startAutoRefresh();

  // Secrets to keep out of logs and reports: the stored tokens and a password while in use.
  [[nodiscard]] QStringList liveSecrets() const;

 signals:
  void signedIn(const QJsonObject &session);
  void signedOut();
  void tokenRefreshed(const QJsonObject &session);

 private:
  QCoro::Task<BackendResult<StaffSession>> tokenGrant(QByteArray grantType, QJsonObject body);
  QCoro::Task<BackendResult<StaffSession>> attemptRefresh();
  HttpRequest authRequest(const QByteArray &method, const QString &path,
                          const QString &bearer) const;
  void autoRefreshTick();

  const platform::RuntimeConfig &config_;
  HttpTransport &transport_;
  FailureReporter &failures_;
  StaffSessionStore &store_;
  platform::Clock &clock_;
  SingleFlight<BackendResult<StaffSession>> refreshFlight_;
  std::unique_ptr<platform::Timer> autoRefresh_;
  QString passwordInUse_;
};

}  // namespace velatto::backend
