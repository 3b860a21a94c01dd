#pragma once

#include "app/backend/backend_client.h"
#include "app/platform/clock.h"
#include "app/platform/key_value_storage.h"
#include "app/session/staff_login.h"
#include "app/session/tenant_state.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <chrono>
#include <optional>

namespace velatto::session {

// Whose branding to show: the staff profile's tenant, else the tenant state's; the tenant slug
// when no id is known; neither before login.
struct BrandingKey {
  std::optional<QString> tenantId;
  std::optional<QString> tenantSlug;

  // "whitelabel_config:" + id, else slug, else "master".
  [[nodiscard]] QString cacheKey() const;
  [[nodiscard]] bool operator==(const BrandingKey &) const = default;
};

[[nodiscard]] BrandingKey brandingKey(const std::optional<StaffProfile> &profile,
                                      const TenantState &tenant);

// What the page's head shows: on staff routes ("/painel", "/master") the fixed panel palette
// (root class `painel-fixo`), the product title and icon; elsewhere the tenant's meta data.
struct PageHead {
  bool painelFixo = false;
  QString title;
  QString description;
  QString favicon;
};
[[nodiscard]] PageHead pageHead(const QString &path, const QJsonObject &config);

// The contact links of the maintenance page that the configuration has, in the order WhatsApp,
// Instagram, Facebook, E-mail: [{kind, label, url, external}].
[[nodiscard]] QJsonArray contactLinks(const QJsonObject &config);

// The tenant's branding: a `whitelabel_config` row merged over the defaults, cached in local
// storage for ten minutes under "whitelabel_config:" + key (time under the same key + "_at").
class Branding : public QObject {
  Q_OBJECT

 public:
  static inline const QString kCachePrefix = QStringLiteral("whitelabel_config:");
  static constexpr std::chrono::milliseconds kCacheFresh{600'000};

  Branding(backend::BackendClient &client, platform::KeyValueStorage &localStorage,
           platform::Clock &clock, QObject *parent = nullptr);

  // Shows the cached configuration of `key` at once and reads the row unless the cache is fresh.
  QCoro::Task<> load(BrandingKey key);
  // Reads the current key's row again, whatever the cache holds.
  QCoro::Task<> refetch();
  // Loads again whenever the login or the tenant state moves the key.
  void follow(StaffLogin &login, TenantState &tenant);

  [[nodiscard]] const QJsonObject &config() const { return config_; }
  [[nodiscard]] const BrandingKey &key() const { return key_; }
  [[nodiscard]] bool loading() const { return loading_; }
  [[nodiscard]] const QString &error() const { return error_; }

  // Everything the page applies for the route `path`: {loading, error, config, nomeEmpresa,
  // logoUrl, logoBrancoUrl, themeCss, themeIssues, fontVariables, fontsHref, painelFixo, title,
  // description, favicon, contacts}.
  [[nodiscard]] QJsonObject snapshot(const QString &path) const;

 signals:
  void changed();

 private:
  QCoro::Task<> read(BrandingKey key, bool ignoreCache);
  void dropCache(const QString &cacheKey);

  backend::BackendClient &client_;
  platform::KeyValueStorage &local_;
  platform::Clock &clock_;
  BrandingKey key_;
  bool started_ = false;
  QJsonObject config_;
  bool loading_ = false;
  QString error_;
  quint64 generation_ = 0;
};

}  // namespace velatto::session
