#pragma once

#include "app/platform/clock.h"
#include "gateway/auth/guess_limits.h"
#include "gateway/cluster/backend_config.h"
#include "gateway/db/pg_pool.h"
#include "gateway/db/schema_cache.h"

#include <QString>

namespace velatto::backend {

// What every route family shares: settings, the database pool, the schema, the clock and the
// limits on password guesses.
struct GatewayContext {
  const BackendConfig &config;
  PgPool &pool;
  const SchemaCache &schema;
  platform::Clock &clock;
  QString publicUrl;  // http://127.0.0.1:<port>
  GuessLimits &guesses;

  [[nodiscard]] qint64 nowSeconds() const { return clock.nowMs() / 1000; }
};

}  // namespace velatto::backend
