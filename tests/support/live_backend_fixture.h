#pragma once

#include "app/backend/http_transport.h"
#include "backend_harness.h"
#include "test_backend.h"

#include <gtest/gtest.h>
#include <QDateTime>

namespace velatto::testing {

// The backend layer over the real network, against the local backend of the `backend` fixture;
// skips when no backend was started for the run.
class LiveBackendFixture : public ::testing::Test {
 protected:
  enum class ErrorReports { KeptInProcess, SentToBackend };

  void connectToBackend(const QString &userAgent,
                        ErrorReports reports = ErrorReports::KeptInProcess) {
    auto found = TestBackend::fromEnvironment();
    if (!found) GTEST_SKIP() << found.error().toStdString();
    server = *found;
    auto config = BackendHarness::defaultConfig();
    config.backendUrl = server.url;
    config.anonKey = server.anonKey;
    config.postalCodeUrl = server.url;  // the local backend answers postal codes too
    config.sentryDsn = reports == ErrorReports::SentToBackend ? server.sentryDsn : QString();
    config.userAgent = userAgent;
    harness = std::make_unique<BackendHarness>(config, &transport);
    harness->clock.setNow(QDateTime::currentMSecsSinceEpoch());
  }

  backend::BackendAccess &access() { return *harness->access; }

  QString sql(const QString &statement) {
    const auto out = server.sql(statement);
    EXPECT_TRUE(out.has_value()) << out.error().toStdString();
    return out.value_or(QString());
  }

  TestBackend server;
  platform::ManualClock transportClock;
  backend::NetworkTransport transport{transportClock};
  std::unique_ptr<BackendHarness> harness;
};

}  // namespace velatto::testing
