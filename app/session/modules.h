#pragma once

#include "app/backend/backend_client.h"
#include "app/backend/single_flight.h"
#include "app/platform/clock.h"
#include "app/platform/key_value_storage.h"
#include "app/session/staff_login.h"
#include "app/session/tenant_state.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace velatto::session {

// Modules every tenant has, whatever it contracted.
[[nodiscard]] const QStringList &coreModules();
// A core slug, or a child of one ("dashboard.x").
[[nodiscard]] bool isCoreModule(const QString &slug);

// True when one of `held` is the slug, a child of it (a child grants its parent) or its parent
// (a parent grants its children).
[[nodiscard]] bool modulesGrant(const QStringList &held, const QString &slug);

// What the module check needs to know.
struct ModuleCheck {
  bool masterNotImpersonating = false;
  bool loading = false;
  QStringList held;
};

[[nodiscard]] bool temModulo(const ModuleCheck &check, const QString &slug);
[[nodiscard]] bool temAlgumModulo(const ModuleCheck &check, const QStringList &slugs);
[[nodiscard]] bool temTodosModulos(const ModuleCheck &check, const QStringList &slugs);

// Whose modules to list: the whole catalogue for a master member who is not impersonating,
// otherwise the tenant of the tenant state, else the login's (impersonated or own) tenant.
struct ModuleContext {
  bool masterCatalogue = false;
  std::optional<QString> tenantId;

  [[nodiscard]] bool operator==(const ModuleContext &) const = default;
};

[[nodiscard]] ModuleContext moduleContext(const StaffLogin &login, const TenantState &tenant);

// The module list of the shell: the catalogue (`modulos_sistema`) or `get_modulos_tenant`, the
// tenant lists kept in memory for the window's life.
class ModuleList : public QObject {
  Q_OBJECT

 public:
  static inline const QString kUnknownError = QStringLiteral("Erro desconhecido");

  // Over the staff client.
  explicit ModuleList(backend::BackendClient &client, QObject *parent = nullptr);

  QCoro::Task<> load(ModuleContext context);
  // Drops the current tenant's list and reads it again.
  QCoro::Task<> refetch();
  // Loads again whenever the login or the tenant state moves the context.
  void follow(StaffLogin &login, TenantState &tenant);

  [[nodiscard]] bool temModulo(const QString &slug) const;
  [[nodiscard]] bool temAlgumModulo(const QStringList &slugs) const;
  [[nodiscard]] bool temTodosModulos(const QStringList &slugs) const;

  [[nodiscard]] const QJsonArray &modules() const { return modules_; }
  [[nodiscard]] QStringList slugs() const;
  [[nodiscard]] bool loading() const { return loading_; }
  [[nodiscard]] const QString &error() const { return error_; }
  [[nodiscard]] const ModuleContext &context() const { return context_; }

 signals:
  void changed();

 private:
  QCoro::Task<> read(ModuleContext context, bool ignoreCache);
  [[nodiscard]] ModuleCheck check() const;

  backend::BackendClient &client_;
  ModuleContext context_;
  bool started_ = false;
  QJsonArray modules_;
  bool loading_ = false;
  QString error_;
  QHash<QString, QJsonArray> byTenant_;
  quint64 generation_ = 0;
};

// Whether a tenant has a module, for the sales screen (lodging and camping offers): core slugs
// yes; otherwise the tenant's slugs from memory, else from session storage "vt_mod:" + tenant id
// ({em, slugs}) while younger than ten minutes, else from `get_modulos_tenant` (kept in both).
// Concurrent questions for one tenant share one call; a failed call answers yes.
class ModuleLookup : public QObject {
  Q_OBJECT

 public:
  static inline const QString kStoragePrefix = QStringLiteral("vt_mod:");
  static constexpr std::chrono::milliseconds kFresh{600'000};

  // Over the staff client and the window's session storage.
  ModuleLookup(backend::BackendClient &client, platform::KeyValueStorage &sessionStorage,
               platform::Clock &clock, QObject *parent = nullptr);

  QCoro::Task<bool> hasModule(QString tenantId, QString slug);

 private:
  using Slugs = std::optional<QStringList>;  // none: the call failed
  using Flight = backend::SingleFlight<Slugs>;

  [[nodiscard]] Slugs cached(const QString &tenantId);
  QCoro::Task<Slugs> fetch(QString tenantId);

  struct Entry {
    qint64 storedAtMs = 0;
    QStringList slugs;
  };

  backend::BackendClient &client_;
  platform::KeyValueStorage &session_;
  platform::Clock &clock_;
  QHash<QString, Entry> memory_;
  std::map<QString, std::shared_ptr<Flight>> flights_;
};

}  // namespace velatto::session
