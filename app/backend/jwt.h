#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velatto::backend {

// The payload of a JWT: the second of three dot-separated parts, base64url-encoded JSON. A token
// without three parts, or whose payload does not decode to a JSON object, has none. The signature
// is not checked: the client only reads its own tokens' claims.
std::optional<QJsonObject> jwtPayload(const QString &token);

}  // namespace velatto::backend
