#pragma once

#include "gateway/db/pg_types.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velatto::backend {

// An error answer in the hosted service's shape: {code, message, details, hint} plus the HTTP
// status it travels with.
struct RestError {
  int status = 400;
  QByteArray code;
  QString message;
  std::optional<QString> details;
  std::optional<QString> hint;

  [[nodiscard]] QByteArray toJson() const;

  // A query string, header or body the gateway cannot parse (400 PGRST100).
  static RestError badRequest(const QString &message, const QString &details = {});
  // A database error mapped by SQLSTATE; a refused permission is 401 for anonymous callers and
  // 403 for signed-in ones.
  static RestError fromDatabase(const PgError &error, bool anonymousCaller);
};

}  // namespace velatto::backend
