#pragma once

#include "app/backend/backend_client.h"
#include "app/platform/clock.h"
#include "app/platform/key_value_storage.h"
#include "app/platform/page_state.h"
#include "app/platform/storage_keys.h"
#include "app/platform/window_event_bus.h"
#include "app/session/tenant_identifier.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace velatto::session {

// A row of `tenants`: the columns the program uses, plus the whole row as read.
struct Tenant {
  QString id;
  QString slug;
  QString nome;
  bool ativo = true;
  bool bloqueado = false;
  std::optional<QString> bloqueioMensagem;
  std::optional<QString> dominioPersonalizado;
  std::optional<QString> plano;
  QJsonObject row;

  // None for a row without an id.
  [[nodiscard]] static std::optional<Tenant> fromRow(const QJsonObject &row);
};

// The tenant named by the page address (in the host normally none: the staff profile carries the
// tenant). Loaded at start, when the `tenant` query parameter names another tenant, when
// "user_tenant_id" changes elsewhere and on the window event `tenant-changed`. The current id is
// published page-wide (PageState::tenantId).
class TenantState : public QObject {
  Q_OBJECT

 public:
  // Reads one cookie of the web view; none when absent.
  using CookieReader = std::function<std::optional<QString>(const QString &name)>;

  static inline const QString &kCacheKey = platform::storage_keys::kTenantCache;
  static inline const QString kCacheTimeKey = QStringLiteral("velatto_tenant_at");
  static inline const QString &kUserTenantKey = platform::storage_keys::kUserTenantId;
  static inline const QString kSlugCookie = QStringLiteral("tenant_slug");
  static inline const QString kNotFound = QStringLiteral("Empresa não encontrada");
  static inline const QString kLoadFailed = QStringLiteral("Erro ao carregar empresa");
  static constexpr std::chrono::milliseconds kCacheFresh{600'000};

  struct Ports {
    backend::BackendClient &client;  // the shared client
    platform::KeyValueStorage &localStorage;
    platform::Clock &clock;
    platform::PageState &page;
    platform::WindowEventBus &events;
    CookieReader cookies = {};
  };

  explicit TenantState(Ports ports, QObject *parent = nullptr);

  // The first load.
  QCoro::Task<> start();
  // Reads the row again even when the cached one is fresh.
  QCoro::Task<> refetch();
  // After every navigation: loads when the `tenant` query parameter names another tenant.
  void routeChanged();
  // "user_tenant_id" was changed by someone else (the program's own writes are not announced).
  void userTenantIdChanged();

  [[nodiscard]] const std::optional<Tenant> &tenant() const { return tenant_; }
  [[nodiscard]] QString tenantId() const { return tenant_ ? tenant_->id : QString(); }
  [[nodiscard]] QString tenantSlug() const { return tenant_ ? tenant_->slug : QString(); }
  [[nodiscard]] bool loading() const { return loading_; }
  [[nodiscard]] const QString &error() const { return error_; }
  [[nodiscard]] bool isReady() const { return !loading_; }

  // {tenant, tenantId, tenantSlug, loading, error, isReady} for the page.
  [[nodiscard]] QJsonObject snapshot() const;

 signals:
  void changed();

 private:
  QCoro::Task<> load(bool readEvenWhenFresh);
  [[nodiscard]] std::optional<Tenant> usableCachedRow(const TenantLookup &lookup) const;
  [[nodiscard]] bool cacheIsFresh() const;
  void store(const Tenant &tenant);
  void settle(std::optional<Tenant> tenant, QString error);

  Ports ports_;
  std::optional<Tenant> tenant_;
  bool loading_ = true;
  QString error_;
  std::optional<QString> requested_;  // identifier of the latest load
  std::optional<QString> seenUserTenantId_;
  quint64 generation_ = 0;  // drops late answers of an older load
};

}  // namespace velatto::session
