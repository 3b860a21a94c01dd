#pragma once

#include "app/backend/backend_access.h"

namespace velatto::lodging {

// The lodging area's way to the backend: the request layer's shared client (token choice, refresh
// and failure reporting) and the logger. Tests build it over a scripted transport.
struct LodgingBackend {
  backend::BackendClient &client;
  backend::Logger &logger;

  static LodgingBackend from(backend::BackendAccess &access) {
    return LodgingBackend{access.sharedClient(), access.logger()};
  }
};

}  // namespace velatto::lodging
