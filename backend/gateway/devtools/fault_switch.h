#pragma once

#include "gateway/gateway_context.h"
#include "gateway/http/http_exchange.h"

#include <QCoroTask>

#include <optional>

namespace velatto::backend {

// What an armed fault does to the call it fires on.
enum class InjectedFault {
  Fail,       // answer 500 without running the call
  Garbage,    // run it, then answer 200 with a body that is not JSON
  LoseReply,  // run it, then close the connection without answering
};

// Faults tests arm in devtools.faults (devtools.armar_falha): the n-th call, counted from arming,
// to a target — `rpc:<function>`, or `table:<name>` for writes (POST, PATCH, DELETE) — fires
// once. The count is kept by the database, so it holds across gateway restarts and concurrent
// calls.
class FaultSwitch {
 public:
  explicit FaultSwitch(GatewayContext &context) : context_(context) {}

  // Counts one call to `target`; the fault that fires on it, if any. A failed count injects
  // nothing.
  QCoro::Task<std::optional<InjectedFault>> count(QString target);

  // The answer for a fault that fires before the call runs (Fail).
  static HttpReply failure(const QString &target);
  // The answer that replaces the call's own once it ran (Garbage, LoseReply).
  static HttpReply afterRunning(InjectedFault fault, HttpReply reply);

 private:
  GatewayContext &context_;
};

}  // namespace velatto::backend
