#pragma once

#include "app/backend/http_transport.h"

namespace velatto::backend {

// Stands in for the network while the program has no backend address or key: the window still
// opens, and every backend call is refused at once with kMissingConfiguration, which the screens
// show as they show any other failure.
class UnconfiguredTransport final : public HttpTransport {
  Q_OBJECT

 public:
  static inline const QString kMissingConfiguration =
      QStringLiteral("Supabase URL and Key are required");

  using HttpTransport::HttpTransport;
  QCoro::Task<HttpReply> send(HttpRequest request) override;
};

}  // namespace velatto::backend
