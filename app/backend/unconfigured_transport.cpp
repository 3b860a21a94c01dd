/*
 * Answers every request at once with the missing-configuration error, sending nothing.
 */
#include "app/backend/unconfigured_transport.h"

namespace velatto::backend {

QCoro::Task<HttpReply> UnconfiguredTransport::send(HttpRequest) {
  HttpReply reply;
  reply.transportError = kMissingConfiguration;
  co_return reply;
}

}  // namespace velatto::backend
