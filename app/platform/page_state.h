#pragma once

#include <QString>

namespace velatto::platform {

// What the core knows about the page it serves: the current route (kept up to date by the bridge
// on every navigation), its address and whether its origin is secure, and the page's global
// tenant id. The host's origin (velatto://app) is registered as a secure scheme.
class PageState {
 public:
  [[nodiscard]] const QString &path() const { return path_; }
  void setPath(QString path) { path_ = std::move(path); }
  // The query of the address, without its "?" (e.g. "tenant=parque-demo").
  [[nodiscard]] const QString &query() const { return query_; }
  void setQuery(QString query) { query_ = std::move(query); }

  [[nodiscard]] const QString &origin() const { return origin_; }
  void setOrigin(QString origin) { origin_ = std::move(origin); }
  [[nodiscard]] QString url() const {
    return query_.isEmpty() ? origin_ + path_ : origin_ + path_ + u'?' + query_;
  }

  [[nodiscard]] bool secureOrigin() const { return secureOrigin_; }
  void setSecureOrigin(bool secure) { secureOrigin_ = secure; }

  // The page-wide current tenant id; empty when none is published.
  [[nodiscard]] const QString &tenantId() const { return tenantId_; }
  void setTenantId(QString tenantId) { tenantId_ = std::move(tenantId); }

 private:
  QString path_ = QStringLiteral("/");
  QString query_;
  QString origin_ = QStringLiteral("velatto://app");
  bool secureOrigin_ = true;
  QString tenantId_;
};

}  // namespace velatto::platform
