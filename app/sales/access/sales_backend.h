#pragma once

#include "app/backend/backend_access.h"

namespace velatto::sales {

// The sales screen's way to the backend: the request layer's shared client (token choice,
// refresh and failure reporting), the logger with its audit log and the edge-function caller;
// for the calls the counter sends with headers of its own (customer creation) and the outside
// postal-code service, the raw transport, the staff session and the configuration.
// Tests build it over a scripted transport.
struct SalesBackend {
  backend::BackendClient &client;
  backend::Logger &logger;
  backend::EdgeFunctionCaller &functions;
  backend::HttpTransport &transport;
  backend::StaffAuth &staffAuth;
  const platform::RuntimeConfig &config;

  static SalesBackend from(backend::BackendAccess &access) {
    return SalesBackend{access.sharedClient(), access.logger(),    access.edgeFunctions(),
                        access.transport(),    access.staffAuth(), access.config()};
  }
};

}  // namespace velatto::sales
