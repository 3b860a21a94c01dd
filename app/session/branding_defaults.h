#pragma once

#include <QJsonObject>

namespace velatto::session {

// The built-in branding the desktop shows when a tenant has none (and under every field a
// tenant's row leaves null).
[[nodiscard]] const QJsonObject &brandingDefaults();

// The row's fields over the defaults: a field replaces the default unless it is null.
[[nodiscard]] QJsonObject mergeOverDefaults(const QJsonObject &row);

}  // namespace velatto::session
