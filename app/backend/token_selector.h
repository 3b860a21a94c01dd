#pragma once

#include "app/backend/customer_token_refresher.h"
#include "app/backend/customer_token_store.h"
#include "app/backend/staff_session_store.h"
#include "app/platform/page_state.h"
#include "app/platform/storage_keys.h"

namespace velatto::backend {

// Which bearer one request of the shared client carries.
struct BearerChoice {
  enum class Source { Anonymous, Staff, Customer };
  Source source = Source::Anonymous;
  QString bearer;  // the user token, or the anonymous key
  [[nodiscard]] bool usesUserToken() const { return source != Source::Anonymous; }
};

// Token selection of the shared client: a valid staff session first; on staff routes nothing
// else; elsewhere the customer token when it is fresh, acceptable and of the current tenant.
class TokenSelector {
 public:
  // Local-storage key of the current tenant id.
  static inline const QString &kTenantKey = platform::storage_keys::kUserTenantId;
  // How long a caller that found a refresh in flight waits after it before reading the tokens.
  static constexpr std::chrono::milliseconds kAfterSharedRefresh{100};

  TokenSelector(const platform::RuntimeConfig &config, const platform::PageState &page,
                platform::KeyValueStorage &localStorage, StaffSessionStore &staffSessions,
                CustomerTokenStore &customerTokens, CustomerTokenRefresher &refresher,
                platform::Clock &clock);

  QCoro::Task<BearerChoice> select();
  // The stored customer token, refreshed first when expired or within 60 s of its end; none when
  // there is none or the refresh failed (customer tokens are then cleared unless a newer token
  // turned up meanwhile).
  QCoro::Task<std::optional<QString>> ensureFreshCustomerToken();
  // The page's global tenant id, else "user_tenant_id" from local storage.
  [[nodiscard]] std::optional<QString> currentTenantId() const;
  // A customer token may be sent: fresh, acceptable role, and not issued for another tenant.
  [[nodiscard]] bool isSendable(const QString &customerToken) const;

 private:
  const platform::RuntimeConfig &config_;
  const platform::PageState &page_;
  platform::KeyValueStorage &storage_;
  StaffSessionStore &staffSessions_;
  CustomerTokenStore &customerTokens_;
  CustomerTokenRefresher &refresher_;
  platform::Clock &clock_;
};

}  // namespace velatto::backend
