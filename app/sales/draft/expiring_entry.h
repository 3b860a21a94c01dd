#pragma once

#include "app/platform/key_value_storage.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// A storage entry that carries its own expiry: {version, savedAt, expiresAt, data}, times in
// milliseconds since the epoch.
namespace velatto::sales::expiring_entry {

void write(platform::KeyValueStorage &storage, const QString &key, const QJsonValue &data,
           qint64 nowMs, qint64 lifetimeMs, int version = 1);

// The data of a readable entry of this version that has not expired. Another version or
// unreadable text gives nothing; an expired entry, or one without an expiry, is also deleted.
[[nodiscard]] std::optional<QJsonValue> read(platform::KeyValueStorage &storage, const QString &key,
                                             qint64 nowMs, int version = 1);

}  // namespace velatto::sales::expiring_entry
