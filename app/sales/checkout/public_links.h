#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// The addresses customers open: a payment link's checkout page and a quote's page.
namespace velatto::sales {

// Where the page runs and where the service's public pages live.
struct PublicAddress {
  QUrl pageOrigin;          // the page's own origin (velatto://app inside the window)
  QString pageTenant;       // the `tenant` query parameter of the current page, when any
  QString publicAppUrl;     // the service's public application address (a setting)
  QString developmentHost;  // the service's local development host (a setting; may be empty)
};

// The page runs on a development host (localhost, 127.0.0.1 or the configured one).
[[nodiscard]] bool onDevelopmentHost(const PublicAddress &where);

// The checkout address from the provider's `token` and `checkout_url`: the token is the given one,
// else the last path segment of the URL; the provider's `/pagamento/` page becomes the public
// `/pagar/` page. Empty when there is neither.
[[nodiscard]] QString publicCheckoutUrl(const QString &token, const QString &checkoutUrl,
                                        const PublicAddress &where);

// A quote's address: the tenant's own domain when it has one, else the public application's.
[[nodiscard]] QString publicQuoteUrl(const QString &token, const std::optional<QString> &domain,
                                     const PublicAddress &where);

// The tenant's public domain from its `tenants` row (`slug`, `dominio_personalizado`): its own
// domain, else its slug under the service's tenant domain, else none.
[[nodiscard]] std::optional<QString> tenantPublicDomain(const QJsonObject &tenantRow,
                                                        const QString &serviceTenantDomain);

}  // namespace velatto::sales
