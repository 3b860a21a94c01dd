#pragma once

#include <QString>

// Local-storage keys that several layers read or write: one spelling for all of them.
namespace velatto::platform::storage_keys {

// The tenant id of the signed-in staff member (or of the impersonated park).
inline const QString kUserTenantId = QStringLiteral("user_tenant_id");
// The cached tenant row, with the time it was stored.
inline const QString kTenantCache = QStringLiteral("velatto_tenant");

}  // namespace velatto::platform::storage_keys
