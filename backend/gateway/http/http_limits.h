#pragma once

#include <QtGlobal>

#include <chrono>

namespace velatto::backend {

// What one client may make the gateway hold, and for how long. Everything is enforced while
// reading, before a request reaches a route.
struct HttpLimits {
  // (Reads filtered by long id lists make long targets: 1,500 ids are about 58 KiB.)
  qsizetype maxTargetBytes = 64 * 1024;          // the request line's path and query (414 past it)
  qsizetype maxHeadBytes = 96 * 1024;            // request line and header fields together (431)
  int maxHeaderFields = 100;                     // (431)
  qint64 maxBodyBytes = 8 * 1024 * 1024;         // (413)
  qint64 bodyBudgetBytes = 256LL * 1024 * 1024;  // request bodies held at once, all clients (503)
  int maxPipelined = 16;  // requests read ahead of their answers on one connection
  int maxConnections = 2048;
  int maxConnectionsPerAddress = 256;
  std::chrono::milliseconds headTimeout{10000};   // first byte of a request to the end of its head
  std::chrono::milliseconds bodyTimeout{30000};   // end of the head to the end of the body
  std::chrono::milliseconds idleTimeout{30000};   // a kept-alive connection waiting for a request
  std::chrono::milliseconds writeTimeout{30000};  // an answer the client does not read
};

}  // namespace velatto::backend
