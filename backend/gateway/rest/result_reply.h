#pragma once

#include "gateway/db/pg_types.h"
#include "gateway/http/http_exchange.h"
#include "gateway/rest/request_preferences.h"
#include "gateway/rest/rest_error.h"

namespace velatto::backend {

// The answer to a read (table or function returning rows): body, Content-Range with the exact
// count when asked, 206 for a partial range of a known total, 416 past its end.
HttpReply rowsReply(const PgRows &rows, qint64 offset, const RequestPreferences &preferences);

// An error answer; bad tokens also get the WWW-Authenticate challenge.
HttpReply restErrorReply(const RestError &error);

// Common headers of every /rest/v1 answer with a JSON body.
HttpReply restJson(int status, const QByteArray &body, bool singleObject);

}  // namespace velatto::backend
