/*
 * Builds the public addresses a customer opens for a payment link or a quote, all from a
 * PublicAddress. On a development host the address is the page's own origin plus a page name and
 * the encoded token, keeping the page's tenant. Elsewhere it is the provider's checkout URL moved
 * to the pay page, the tenant's domain, or the public base. That base is the configured public
 * application when the page runs inside the window, else the page's origin.
 */
#include "app/sales/checkout/public_links.h"

#include <QJsonObject>

namespace velatto::sales {

namespace {

// Percent-encodes everything but unreserved characters, '/' and '?' included, so a token or tenant
// cannot add path segments or query parameters.
QString encoded(const QString &text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// origin + "/<page>/" + token, keeping the page's park in `?tenant=`.
QString developmentAddress(const QString &page, const QString &token, const PublicAddress &where) {
  QString address = where.pageOrigin.toString(QUrl::RemovePath | QUrl::RemoveQuery |
                                              QUrl::RemoveFragment | QUrl::StripTrailingSlash) +
                    u'/' + page + u'/' + encoded(token);
  if (!where.pageTenant.isEmpty())
    address += QStringLiteral("?tenant=") + encoded(where.pageTenant);
  return address;
}

// The public base: the service's public application inside the window, else the page's origin.
QString publicBase(const PublicAddress &where) {
  if (where.pageOrigin.scheme() == u"velatto" || where.pageOrigin.isEmpty()) {
    QString base = where.publicAppUrl;
    while (base.endsWith(u'/')) base.chop(1);
    return base;
  }
  return where.pageOrigin.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                   QUrl::StripTrailingSlash);
}

// The URL with its first path segment `pagamento` turned into `pagar`.
QString withPayPage(const QString &checkoutUrl) {
  QUrl url(checkoutUrl);
  QString path = url.path(QUrl::FullyEncoded);
  // Only a first segment exactly "pagamento" counts, so "/pagamento2" is kept. The path is read
  // encoded and set back tolerantly so escapes in the rest survive, e.g. "/pagamento/abc" becomes
  // "/pagar/abc".
  if (path == u"/pagamento" || path.startsWith(u"/pagamento/")) {
    path.replace(0, int(qstrlen("/pagamento")), QStringLiteral("/pagar"));
    url.setPath(path, QUrl::TolerantMode);
  }
  return url.toString(QUrl::FullyEncoded);
}

// Empty segments are skipped, so "/pagamento/abc/" gives "abc"; a URL without a path gives empty.
QString lastSegment(const QString &checkoutUrl) {
  const QString path = QUrl(checkoutUrl).path();
  const auto segments = path.split(u'/', Qt::SkipEmptyParts);
  return segments.isEmpty() ? QString() : segments.last();
}

}  // namespace

bool onDevelopmentHost(const PublicAddress &where) {
  const QString host = where.pageOrigin.host();
  if (host.startsWith(u"localhost") || host.startsWith(u"127.0.0.1")) return true;
  // An empty configured host matches nothing, not even an empty page host.
  return !where.developmentHost.isEmpty() && host == where.developmentHost;
}

QString publicCheckoutUrl(const QString &token, const QString &checkoutUrl,
                          const PublicAddress &where) {
  // A given token wins over one taken from the URL.
  const QString chosen = token.isEmpty() ? lastSegment(checkoutUrl) : token;
  // With no token the provider's URL is still returned, moved to the pay page; with neither the
  // result is empty.
  if (chosen.isEmpty()) return checkoutUrl.isEmpty() ? QString() : withPayPage(checkoutUrl);
  // A development host uses the local page even when the provider sent a full URL; elsewhere the
  // provider's URL wins over a bare token.
  if (onDevelopmentHost(where)) return developmentAddress(QStringLiteral("pagar"), chosen, where);
  if (!checkoutUrl.isEmpty()) return withPayPage(checkoutUrl);
  return publicBase(where) + QStringLiteral("/pagar/") + encoded(chosen);
}

QString publicQuoteUrl(const QString &token, const std::optional<QString> &domain,
                       const PublicAddress &where) {
  // Development hosts come before the tenant's domain, so a quote made locally opens locally.
  if (onDevelopmentHost(where)) return developmentAddress(QStringLiteral("cotacao"), token, where);
  if (domain && !domain->isEmpty())
    return QStringLiteral("https://") + *domain + QStringLiteral("/cotacao/") + encoded(token);
  return publicBase(where) + QStringLiteral("/cotacao/") + encoded(token);
}

std::optional<QString> tenantPublicDomain(const QJsonObject &tenantRow,
                                          const QString &serviceTenantDomain) {
  const auto &row = tenantRow;
  // A custom domain wins over the slug; both are trimmed so stray spaces never reach the address,
  // e.g. slug "parque" under "svc.test" gives "parque.svc.test".
  const QString own = row.value("dominio_personalizado").toString().trimmed();
  if (!own.isEmpty()) return own;
  const QString slug = row.value("slug").toString().trimmed();
  if (slug.isEmpty() || serviceTenantDomain.isEmpty()) return std::nullopt;
  return slug + u'.' + serviceTenantDomain;
}

}  // namespace velatto::sales
