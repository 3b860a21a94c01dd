#pragma once

#include "app/platform/command_registry.h"
#include "app/sales/common/json_fields.h"

#include <QString>

#include <optional>

// What the sales commands share when they read their arguments and answer.
namespace velatto::sales {

// The answer of an edit that went through: the new state follows as events.
inline const QJsonValue kDone = QJsonObject();

// {code "argumento_invalido", message "Argumento inválido: <problem>"}.
[[nodiscard]] platform::CommandResult badArguments(const QString &problem);

// A calendar day written yyyy-MM-dd.
[[nodiscard]] bool isDay(const QString &text);

// A day argument: absent or null is none, anything else must be yyyy-MM-dd.
[[nodiscard]] std::optional<QString> optionalDay(JsonFields &fields, const QString &key);
// The same, required.
[[nodiscard]] QString requiredDay(JsonFields &fields, const QString &key);

}  // namespace velatto::sales
