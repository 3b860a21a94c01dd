#pragma once

#include "app/backend/backend_access.h"
#include "app/platform/key_value_storage.h"
#include "app/platform/notifier.h"
#include "app/platform/storage_keys.h"
#include "app/session/staff_profile.h"

#include <QObject>
#include <QPointer>

namespace velatto::session {

struct Impersonation {
  QString tenantId;
  QString tenantName;
  QString tenantSlug;
};

struct LoginFailure {
  QString message;
  int status = 0;
};

// The staff member's login: sign-in, the session kept across restarts, the profile and its role,
// impersonation by master members, and sign-out. Announces every change with `changed()`.
class StaffLogin : public QObject {
  Q_OBJECT

 public:
  static inline const QString kImpersonationKey = QStringLiteral("velatto-impersonation");
  static inline const QString &kUserTenantKey = platform::storage_keys::kUserTenantId;
  static inline const QString &kTenantCacheKey = platform::storage_keys::kTenantCache;
  static inline const QString kSuspended =
      QStringLiteral("Acesso suspenso. Entre em contato com o suporte da Velatto.");
  static inline const QString kNotAuthorized =
      QStringLiteral("Acesso nao autorizado. Use o portal do cliente.");
  static constexpr std::chrono::milliseconds kProfileTimeout{5000};

  StaffLogin(backend::BackendAccess &backend, platform::KeyValueStorage &localStorage,
             platform::Clock &clock, QObject *parent = nullptr);

  // Restores a stored session at start; loading ends when the first restore path finishes.
  QCoro::Task<> restore();

  QCoro::Task<std::expected<StaffProfile, LoginFailure>> signIn(QString email, QString password,
                                                                QString captchaToken = {});
  QCoro::Task<> signOut();
  QCoro::Task<bool> refreshSession();
  QCoro::Task<std::expected<void, QString>> updateProfile(QString nome, QString telefone,
                                                          QString avatarUrl);
  QCoro::Task<> startImpersonation(Impersonation tenant);
  QCoro::Task<> stopImpersonation();

  // The profile of a user, or none. A failure of the fallback database function is an error.
  QCoro::Task<backend::BackendResult<std::optional<StaffProfile>>> loadProfile(
      QString userId, bool acceptSuspended);

  [[nodiscard]] bool loading() const { return loading_; }
  [[nodiscard]] bool isAuthenticated() const { return !user_.isEmpty() && actor_.has_value(); }
  [[nodiscard]] const std::optional<StaffProfile> &actor() const { return actor_; }
  // The effective profile: while impersonating, the actor acting as a member of that tenant.
  [[nodiscard]] std::optional<StaffProfile> profile() const;
  [[nodiscard]] bool isAdminMaster() const { return actor_ && actor_->isMaster(); }
  [[nodiscard]] bool isAdminTenant() const;
  [[nodiscard]] bool isImpersonating() const { return impersonation_.has_value(); }
  [[nodiscard]] const std::optional<Impersonation> &impersonation() const { return impersonation_; }
  [[nodiscard]] std::optional<QString> tenantId() const;
  [[nodiscard]] const QJsonObject &user() const { return user_; }

 signals:
  void changed();
  // The page should load this in-app path (sign-out goes to the login page, and so on).
  void navigationRequested(const QString &path);

 private:
  void setLoading(bool loading);
  void clearState();
  void endImpersonation(bool announce);
  void registerLogin(const StaffProfile &profile);
  QCoro::Task<> restoreFromBackend();
  QCoro::Task<> onSignedInElsewhere(QJsonObject session);
  QCoro::Task<> writeImpersonationAudit(const Impersonation &tenant, bool starting);
  std::optional<Impersonation> storedImpersonation() const;

  backend::BackendAccess &backend_;
  platform::KeyValueStorage &local_;
  platform::Clock &clock_;
  bool loading_ = true;
  bool signingIn_ = false;
  QJsonObject user_;
  QJsonObject session_;
  std::optional<StaffProfile> actor_;
  std::optional<Impersonation> impersonation_;
  quint64 generation_ = 0;  // drops late results of an older login state
};

}  // namespace velatto::session
