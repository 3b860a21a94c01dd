/*
 * Chooses the bearer that each request of the shared client carries, and keeps the customer token
 * fresh. select() tries a usable staff session first, gives the anonymous key on staff routes,
 * then tries the stored customer token and, when a refresh token exists, a refreshed one, and
 * falls back to the anonymous key. isSendable checks expiry against the customer store's
 * server-corrected time, the role and the tenant. ensureFreshCustomerToken shares one refresh
 * among concurrent callers by waiting on a refresh already running instead of starting another.
 */
#include "app/backend/token_selector.h"

#include "app/backend/token_rules.h"

namespace velatto::backend {

TokenSelector::TokenSelector(const platform::RuntimeConfig &config, const platform::PageState &page,
                             platform::KeyValueStorage &localStorage,
                             StaffSessionStore &staffSessions, CustomerTokenStore &customerTokens,
                             CustomerTokenRefresher &refresher, platform::Clock &clock)
    : config_(config),
      page_(page),
      storage_(localStorage),
      staffSessions_(staffSessions),
      customerTokens_(customerTokens),
      refresher_(refresher),
      clock_(clock) {}

std::optional<QString> TokenSelector::currentTenantId() const {
  // The page's tenant wins over local storage. An empty stored id counts as none, because
  // otherwise it would differ from every token's tenant and block all customer tokens.
  if (!page_.tenantId().isEmpty()) return page_.tenantId();
  auto stored = storage_.getItem(kTenantKey);
  if (stored && stored->isEmpty()) return std::nullopt;
  return stored;
}

bool TokenSelector::isSendable(const QString &customerToken) const {
  if (tokens::isExpired(customerToken, customerTokens_.serverNowMs()) ||
      !tokens::hasAcceptableRole(customerToken))
    return false;
  const auto tenant = currentTenantId();
  const auto tokenTenant = tokens::tenantIdOf(customerToken);
  // A mismatch refuses only when both ids are known. For example, page tenant "a" and a token
  // without `tenant_id` is still sendable.
  return !(tenant && tokenTenant && *tenant != *tokenTenant);
}

QCoro::Task<BearerChoice> TokenSelector::select() {
  // Staff usability is judged against the local clock, not the skew-corrected server time used for
  // customer tokens.
  if (const auto staff = staffSessions_.load(); staff && staff->isUsableAt(clock_.nowMs()))
    co_return BearerChoice{BearerChoice::Source::Staff, staff->accessToken};
  const BearerChoice anonymous{BearerChoice::Source::Anonymous, config_.anonKey};
  // A staff route never falls back to a customer identity.
  if (tokens::isStaffRoute(page_.path())) co_return anonymous;

  if (const auto customer = customerTokens_.accessToken(); customer && isSendable(*customer))
    co_return BearerChoice{BearerChoice::Source::Customer, *customer};
  // A refresh is tried only when a refresh token is stored, so an expired customer token with none
  // falls straight to anonymous.
  if (customerTokens_.refreshToken()) {
    const auto fresh = co_await ensureFreshCustomerToken();
    // The refreshed token passes the same checks: a token of another tenant is never sent.
    if (fresh && isSendable(*fresh)) co_return BearerChoice{BearerChoice::Source::Customer, *fresh};
  }
  co_return anonymous;
}

QCoro::Task<std::optional<QString>> TokenSelector::ensureFreshCustomerToken() {
  const auto token = customerTokens_.accessToken();
  if (!token) co_return std::nullopt;
  const auto serverNow = customerTokens_.serverNowMs();
  // The token is stale when expired (30 s margin) or under 60 s left. For example, `exp` 45 s away
  // gives secondsLeft 45 < 60, so it is refreshed.
  const bool stale = tokens::isExpired(*token, serverNow) ||
                     tokens::secondsLeft(*token, serverNow) < tokens::kRefreshWhenSecondsLeftBelow;
  if (!stale) co_return token;

  // Another caller's refresh is in flight: wait for it and pause kAfterSharedRefresh, then read
  // whatever the store holds instead of refreshing twice.
  if (refresher_.running()) {
    const bool refreshed = co_await refresher_.waitForRunning();
    co_await clock_.sleep(kAfterSharedRefresh);
    if (!refreshed) co_return std::nullopt;
    co_return customerTokens_.accessToken();
  }
  // If our own refresh failed, the store may still have received a different, unexpired token
  // meanwhile; that one is returned. Only when there is none are the customer tokens cleared.
  if (co_await refresher_.refresh()) co_return customerTokens_.accessToken();
  if (auto newer =
          tokens::newerToken(customerTokens_.accessToken(), *token, customerTokens_.serverNowMs()))
    co_return newer;
  customerTokens_.clear();
  co_return std::nullopt;
}

}  // namespace velatto::backend
