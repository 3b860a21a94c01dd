#pragma once

#include "gateway/http/http_exchange.h"

#include <optional>

namespace velatto::backend {

// Public storage objects, as the hosted service serves them:
//   GET /storage/v1/object/public/<bucket>/<path>
// The demo's objects (the park's logo) travel inside the binary under ":/storage/<bucket>/<path>".
// Answers carry `Access-Control-Allow-Origin: *`, like public buckets do.
class PublicStorage {
 public:
  // The answer for a storage path, nothing for any other path.
  [[nodiscard]] static std::optional<HttpReply> handle(const HttpRequest &request);
};

}  // namespace velatto::backend
