#pragma once

#include "app/backend/error_reporter.h"
#include "app/backend/http_message.h"
#include "app/backend/redactor.h"
#include "app/platform/console.h"

#include <QSet>

namespace velatto::backend {

// Failure reporting of backend replies: information lines for expected refusals, one report per
// distinct failure for the life of the process, one warning when the edge runtime is degraded, and
// the capture of row-level-security refusals of writes.
class FailureReporter {
 public:
  FailureReporter(platform::Console &console, ErrorReporter &reporter, const Redactor &redactor);

  // For a reply that is not 2xx and whose status is not tolerated; anything else is left alone.
  void inspect(const HttpRequest &request, const HttpReply &reply);
  // A 401 to a write whose body has code 42501: captured as "rls_negado_...".
  void inspectRefusedWrite(const HttpRequest &request, const HttpReply &reply);

 private:
  platform::Console &console_;
  ErrorReporter &reporter_;
  const Redactor &redactor_;
  QSet<QString> reported_;
  bool degradedRuntimeWarned_ = false;
};

}  // namespace velatto::backend
