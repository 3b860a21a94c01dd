#pragma once

#include "app/backend/audit_log.h"
#include "app/backend/backend_client.h"
#include "app/backend/customer_token_refresher.h"
#include "app/backend/customer_token_store.h"
#include "app/backend/edge_function_caller.h"
#include "app/backend/error_reporter.h"
#include "app/backend/failure_reporter.h"
#include "app/backend/logger.h"
#include "app/backend/redactor.h"
#include "app/backend/staff_auth.h"
#include "app/backend/staff_session_store.h"
#include "app/backend/token_selector.h"
#include "app/platform/console.h"
#include "app/platform/cookie_writer.h"
#include "app/platform/key_value_storage.h"
#include "app/platform/page_state.h"
#include "app/platform/runtime_config.h"
#include "app/platform/window_event_bus.h"

#include <expected>
#include <memory>

namespace velatto::backend {

// What the host (or a test) hands the backend layer. Everything referenced must outlive it.
struct BackendPorts {
  platform::RuntimeConfig config;
  platform::Clock &clock;
  platform::KeyValueStorage &localStorage;
  platform::CookieWriter &cookies;
  platform::WindowEventBus &events;
  platform::PageState &page;
  platform::Console &console;
  // Optional; the process's one QNetworkAccessManager transport when absent.
  HttpTransport *transport = nullptr;
  ErrorReporter::Options reporting = {};
};

// The whole backend layer, wired once: the staff and shared clients, staff authentication, the
// edge-function caller, the logger with its audit log and error reporter, and the token stores.
//
//   auto tenant = co_await access.sharedClient().one(
//       TableQuery::from("tenants").select("*").eq("slug", slug).eq("ativo", true));
//   auto status = co_await access.sharedClient().rpc("get_maintenance_status");
//   auto reply = co_await access.edgeFunctions().post("auth-force-change-password", body);
//   co_await access.logger().logOperationalError(
//       {.module = "pedidos", .description = ..., .error = e});
class BackendAccess {
 public:
  // Without a base URL or anonymous key the layer still starts (the window opens); every backend
  // call is then refused with UnconfiguredTransport::kMissingConfiguration.
  static std::unique_ptr<BackendAccess> create(BackendPorts ports);
  [[nodiscard]] bool isConfigured() const;
  ~BackendAccess();

  BackendAccess(const BackendAccess &) = delete;
  BackendAccess &operator=(const BackendAccess &) = delete;

  [[nodiscard]] BackendClient &staffClient() { return *staffClient_; }
  [[nodiscard]] BackendClient &sharedClient() { return *sharedClient_; }
  [[nodiscard]] StaffAuth &staffAuth() { return *staffAuth_; }
  [[nodiscard]] EdgeFunctionCaller &edgeFunctions() { return *edgeFunctions_; }
  [[nodiscard]] Logger &logger() { return *logger_; }
  [[nodiscard]] AuditLog &auditLog() { return *auditLog_; }
  [[nodiscard]] ErrorReporter &errorReporter() { return *errorReporter_; }
  [[nodiscard]] TokenSelector &tokenSelector() { return *tokenSelector_; }
  [[nodiscard]] StaffSessionStore &staffSessions() { return *staffSessions_; }
  [[nodiscard]] CustomerTokenStore &customerTokens() { return *customerTokens_; }
  [[nodiscard]] CustomerTokenRefresher &customerRefresher() { return *customerRefresher_; }
  [[nodiscard]] Redactor &redactor() { return redactor_; }
  // The raw transport, for outside services that are not the backend (the postal-code lookup).
  [[nodiscard]] HttpTransport &transport() { return *network_; }
  [[nodiscard]] const platform::RuntimeConfig &config() const { return config_; }
  [[nodiscard]] platform::WindowEventBus &events() { return events_; }

 private:
  explicit BackendAccess(BackendPorts &ports);

  platform::RuntimeConfig config_;
  platform::WindowEventBus &events_;
  Redactor redactor_;
  std::unique_ptr<HttpTransport> ownTransport_;
  HttpTransport *network_;
  // The backend's calls: the network, or a refusal while the configuration is incomplete.
  std::unique_ptr<HttpTransport> unconfigured_;
  HttpTransport *transport_;
  std::unique_ptr<ErrorReporter> errorReporter_;
  std::unique_ptr<FailureReporter> failures_;
  std::unique_ptr<StaffSessionStore> staffSessions_;
  std::unique_ptr<CustomerTokenStore> customerTokens_;
  std::unique_ptr<CustomerTokenRefresher> customerRefresher_;
  std::unique_ptr<StaffAuth> staffAuth_;
  std::unique_ptr<TokenSelector> tokenSelector_;
  std::unique_ptr<BackendClient> staffClient_;
  std::unique_ptr<BackendClient> sharedClient_;
  std::unique_ptr<EdgeFunctionCaller> edgeFunctions_;
  std::unique_ptr<AuditLog> auditLog_;
  std::unique_ptr<Logger> logger_;
};

}  // namespace velatto::backend
