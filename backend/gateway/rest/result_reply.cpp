/*
 * Builds the HTTP replies of /rest/v1: error bodies, JSON bodies with the right content type, and
 * row-set reads with Content-Range. rowsReply reads row 0 of the result, which has the total,
 * page_count and body columns that the statements from SqlBuilder produce.
 */
#include "gateway/rest/result_reply.h"

#include "gateway/rest/rest_error.h"

namespace velatto::backend {

HttpReply restErrorReply(const RestError &error) {
  HttpReply reply = HttpReply::json(error.status, error.toJson());
  // Only 401s whose code starts with "PGRST30" get the challenge. A 401 mapped from SQLSTATE 42501
  // keeps code "42501" and gets none.
  if (error.status == 401 && error.code.startsWith("PGRST30")) {
    reply.withHeader("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"" +
                                             error.message.toUtf8() + '"');
  }
  return reply;
}

HttpReply restJson(int status, const QByteArray &body, bool singleObject) {
  HttpReply reply;
  reply.status = status;
  reply.body = body;
  reply.headers.emplace_back(
      QByteArray("Content-Type"),
      QByteArray(singleObject ? "application/vnd.pgrst.object+json; charset=utf-8"
                              : "application/json; charset=utf-8"));
  return reply;
}

HttpReply rowsReply(const PgRows &rows, qint64 offset, const RequestPreferences &preferences) {
  // The total column is NULL unless an exact count was requested. A missing total is written as
  // "*" below.
  const std::optional<QByteArray> totalText = rows.value(0, rows.columnIndex("total"));
  const qint64 pageCount = rows.text(0, rows.columnIndex("page_count")).toLongLong();
  const QByteArray body = rows.value(0, rows.columnIndex("body")).value_or("null");
  const std::optional<qint64> total =
      totalText ? std::optional<qint64>(totalText->toLongLong()) : std::nullopt;

  if (total && offset > 0 && offset >= *total && pageCount == 0) {
    const RestError error{
        416, "PGRST103", QStringLiteral("Requested range not satisfiable"),
        QStringLiteral("An offset of %1 was requested, but there are only %2 rows.")
            .arg(offset)
            .arg(*total),
        std::nullopt};
    return restJson(416, error.toJson(), false)
        .withHeader("Content-Range", "*/" + QByteArray::number(*total));
  }
  const QByteArray totalPart = total ? QByteArray::number(*total) : QByteArray("*");
  const QByteArray range = pageCount > 0
                               ? QByteArray::number(offset) + '-' +
                                     QByteArray::number(offset + pageCount - 1) + '/' + totalPart
                               : "*/" + totalPart;
  // Without an exact count nothing is known to be partial, so the reply is always 200. With total
  // 40, offset 10 or a page ending before row 40 gives 206.
  const bool partial = total && (offset > 0 || offset + pageCount < *total);
  HttpReply reply = restJson(partial ? 206 : 200, body, preferences.singleObject);
  reply.withHeader("Content-Range", range);
  if (const QByteArray applied = preferences.applied(); !applied.isEmpty()) {
    reply.withHeader("Preference-Applied", applied);
  }
  return reply;
}

}  // namespace velatto::backend
