#include "app/backend/backend_access.h"

#include "app/backend/unconfigured_transport.h"

namespace velatto::backend {

// The constructor is private, so make_unique cannot reach it and plain new is used. The ports copy
// made here lives only for the constructor call.
std::unique_ptr<BackendAccess> BackendAccess::create(BackendPorts ports) {
  return std::unique_ptr<BackendAccess>(new BackendAccess(ports));
}

bool BackendAccess::isConfigured() const {
  return !config_.backendUrl.isEmpty() && !config_.anonKey.isEmpty();
}

// config_ is declared before the other members, so it is already moved in when isConfigured reads
// it below.
BackendAccess::BackendAccess(BackendPorts &ports)
    : config_(std::move(ports.config)), events_(ports.events) {
  // network_ always points at a real transport. Only ownTransport_ is owned here; an injected
  // transport must outlive this object.
  if (ports.transport) {
    network_ = ports.transport;
  } else {
    ownTransport_ = std::make_unique<NetworkTransport>(ports.clock);
    network_ = ownTransport_.get();
  }
  // The choice is made once; filling in the configuration later does not switch an unconfigured
  // layer to the network.
  if (isConfigured()) {
    transport_ = network_;
  } else {
    unconfigured_ = std::make_unique<UnconfiguredTransport>();
    transport_ = unconfigured_.get();
  }
  // Reports go to their own service, configured or not.
  errorReporter_ = std::make_unique<ErrorReporter>(config_, ports.page, ports.clock, *network_,
                                                   redactor_, std::move(ports.reporting));
  // Each object is created after the objects it takes by reference. Moving a line above one of its
  // dependencies would dereference an empty unique_ptr.
  failures_ = std::make_unique<FailureReporter>(ports.console, *errorReporter_, redactor_);
  staffSessions_ = std::make_unique<StaffSessionStore>(ports.localStorage, ports.cookies,
                                                       ports.page, ports.clock);
  customerTokens_ = std::make_unique<CustomerTokenStore>(ports.localStorage, ports.cookies,
                                                         ports.page, ports.clock);
  customerRefresher_ =
      std::make_unique<CustomerTokenRefresher>(config_, *transport_, *customerTokens_, ports.clock);
  staffAuth_ =
      std::make_unique<StaffAuth>(config_, *transport_, *failures_, *staffSessions_, ports.clock);
  tokenSelector_ =
      std::make_unique<TokenSelector>(config_, ports.page, ports.localStorage, *staffSessions_,
                                      *customerTokens_, *customerRefresher_, ports.clock);
  const BackendClient::Parts parts{
      config_,          *transport_,         *failures_,   *staffAuth_, *tokenSelector_,
      *customerTokens_, *customerRefresher_, ports.events, ports.clock};
  // Both clients get the same Parts; only the Kind decides how each one picks its bearer and
  // handles a 401.
  staffClient_ = std::make_unique<BackendClient>(BackendClient::Kind::Staff, parts);
  sharedClient_ = std::make_unique<BackendClient>(BackendClient::Kind::Shared, parts);
  edgeFunctions_ = std::make_unique<EdgeFunctionCaller>(
      config_, *transport_, *staffAuth_, *customerTokens_, *customerRefresher_, ports.clock);
  auditLog_ = std::make_unique<AuditLog>(*sharedClient_, redactor_);
  logger_ = std::make_unique<Logger>(ports.console, *errorReporter_, *auditLog_, ports.page,
                                     ports.clock, config_, redactor_);

  // The staff client keeps its stored session alive, as the page's client does.
  staffAuth_->startAutoRefresh();

  // The sources are lambdas, so the redactor reads the tokens each time it redacts and still
  // catches tokens saved after construction.
  redactor_.addSecretSource([this] { return staffAuth_->liveSecrets(); });
  redactor_.addSecretSource([this] {
    QStringList secrets;
    // The store already reports an empty stored string as absent, so no empty secret is added.
    if (auto access = customerTokens_->accessToken()) secrets << *access;
    if (auto refresh = customerTokens_->refreshToken()) secrets << *refresh;
    return secrets;
  });
}

// Defined here, where every member type is complete; members are destroyed in reverse declaration
// order, logger_ first and config_ last.
BackendAccess::~BackendAccess() = default;

}  // namespace velatto::backend
