#pragma once

#include "app/backend/backend_client.h"
#include "app/backend/redactor.h"

namespace velatto::backend {

// One row of the tenant's audit log, written with the database function `log_audit`. Every call
// passes all thirteen parameters; absent values go as null and the IP address is always null.
struct AuditEntry {
  std::optional<QString> userId{};  // auth user id
  QString action{};                 // `error`, `create`, `payment`, `impersonate_start`, ...
  QString module{};                 // `pedidos`, `vendas`, `hospedagem`, `tenants`, ...
  QString description{};
  std::optional<QString> entityType{};
  std::optional<QString> entityId{};
  QJsonValue oldValues{};  // null when absent
  QJsonValue newValues{};
  QJsonObject metadata{};
  std::optional<QString> userAgent{};
  QString severity = QStringLiteral("info");  // `info`, `warning` or `error`
  std::optional<QString> tenantId{};

  [[nodiscard]] QJsonObject toParameters() const;
};

// Writes audit entries through the shared client, secrets removed first.
class AuditLog {
 public:
  AuditLog(BackendClient &sharedClient, const Redactor &redactor);

  QCoro::Task<BackendResult<void>> write(AuditEntry entry);

 private:
  BackendClient &client_;
  const Redactor &redactor_;
};

}  // namespace velatto::backend
