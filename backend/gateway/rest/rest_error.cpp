/*
 * Gives RestError its JSON body and maps a PgError onto an HTTP status and error code.
 * fromDatabase first handles two special SQLSTATEs. Every other state keeps its SQLSTATE as the
 * code and takes its status from statusForSqlState.
 */
#include "gateway/rest/rest_error.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velatto::backend {

namespace {

QJsonValue optionalText(const std::optional<QString> &text) {
  // An empty details or hint string is sent as JSON null, the same as an absent one.
  return text && !text->isEmpty() ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Exact codes are checked before the class prefixes, and this order decides the status. "P0001"
// returns 400 before the "P0" class would give 500, "25006" gives 405 before "25", and "57014"
// gives 504 before "57".
int statusForSqlState(const QByteArray &state, bool anonymousCaller) {
  if (state == "42501") return anonymousCaller ? 401 : 403;
  if (state == "P0001" || state == "23514" || state == "22P02" || state == "22023") return 400;
  if (state == "23505" || state == "23503") return 409;
  if (state == "42883" || state == "42P01") return 404;
  if (state == "25006") return 405;
  if (state == "57014") return 504;
  if (state == "42P17") return 500;
  if (state.startsWith("08") || state.startsWith("53")) return 503;
  // Program limits (statement too complex, too many arguments or columns) are the request's
  // doing, as PostgREST answered them before it folded them into 500.
  if (state.startsWith("54")) return 413;
  if (state.startsWith("0L") || state.startsWith("0P") || state.startsWith("28")) return 403;
  for (const char *serverClass :
       {"09", "25", "2D", "38", "39", "3B", "40", "55", "57", "58", "F0", "HV", "XX", "P0"}) {
    if (state.startsWith(serverClass)) return 500;
  }
  // Any state not matched above, such as other class 22 or 23 codes, is treated as a bad request.
  return 400;
}

}  // namespace

QByteArray RestError::toJson() const {
  return QJsonDocument(QJsonObject{{"code", QString::fromLatin1(code)},
                                   {"message", message},
                                   {"details", optionalText(details)},
                                   {"hint", optionalText(hint)}})
      .toJson(QJsonDocument::Compact);
}

RestError RestError::badRequest(const QString &message, const QString &details) {
  return RestError{400, "PGRST100", message, details, std::nullopt};
}

RestError RestError::fromDatabase(const PgError &error, bool anonymousCaller) {
  // The row count arrives in the error's message and becomes the details text.
  if (error.sqlState == "VL116") {
    return RestError{
        406, "PGRST116", QStringLiteral("Cannot coerce the result to a single JSON object"),
        QStringLiteral("The result contains %1 rows").arg(error.message), std::nullopt};
  }
  // Other 08006 errors still become 503 through the "08" class, but they keep their SQLSTATE and
  // message instead of PGRST000.
  if (error.sqlState == "08006" && error.message.contains(QLatin1String("connection"))) {
    return RestError{503, "PGRST000", QStringLiteral("Could not connect with the database"),
                     error.message, std::nullopt};
  }
  return RestError{statusForSqlState(error.sqlState, anonymousCaller), error.sqlState,
                   error.message, error.detail, error.hint};
}

}  // namespace velatto::backend
