#pragma once

#include "app/backend/backend_access.h"

namespace velatto::sales {

// The sales screen's way to the backend: the request layer's shared client (token choice,
// refresh and failure reporting), the logger with its audit log and the edge-function caller.
// Tests build it over a scripted transport.
struct SalesBackend {
  backend::BackendClient &client;
  backend::Logger &logger;
  backend::EdgeFunctionCaller &functions;

  static SalesBackend from(backend::BackendAccess &access) {
    return SalesBackend{access.sharedClient(), access.logger(), access.edgeFunctions()};
  }
};

}  // namespace velatto::sales
