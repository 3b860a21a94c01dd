#pragma once

#include "gateway/http/http_exchange.h"
#include "gateway/rest/rest_error.h"

#include <optional>

namespace velatto::backend {

// Write bodies are JSON: PostgREST reads a missing Content-Type as JSON and answers any other
// media type it does not parse with 415 (PGRST107), rather than reading the body as JSON anyway.
std::optional<RestError> refuseUnsupportedBody(const HttpRequest &request);

}  // namespace velatto::backend
