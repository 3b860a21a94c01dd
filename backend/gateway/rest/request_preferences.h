#pragma once

#include "gateway/http/http_exchange.h"
#include "gateway/rest/rest_error.h"
#include "gateway/rest/sql_builder.h"

#include <expected>

namespace velatto::backend {

// What the Prefer, Accept and Range headers ask of a /rest/v1 request.
struct RequestPreferences {
  std::optional<ReturnMode> returnMode;
  bool exactCount = false;
  ConflictMode conflict = ConflictMode::None;
  bool singleObject = false;
  std::optional<qint64> rangeOffset;
  std::optional<qint64> rangeLimit;

  static std::expected<RequestPreferences, RestError> from(const HttpRequest &request);

  [[nodiscard]] ReadOptions readOptions() const;
  [[nodiscard]] WriteOptions writeOptions() const;
  // The Preference-Applied header value (empty when nothing applies).
  [[nodiscard]] QByteArray applied() const;
};

}  // namespace velatto::backend
