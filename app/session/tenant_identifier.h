#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace velatto::session {

// How a tenant row is looked up from an identifier.
struct TenantLookup {
  enum class By { Domain, Id, Slug };
  By by = By::Slug;
  QString value;

  [[nodiscard]] bool operator==(const TenantLookup &) const = default;
};

// The tenant named by the page address:
// - a `tenant` query parameter wins (a slug, an id or "id:" + id);
// - the host never names one: the program is served from its own origin (or a development host),
//   where a tenant subdomain or custom domain cannot occur;
// - on a staff route ("/painel" prefix) a stored "user_tenant_id" gives "id:" + that id.
[[nodiscard]] std::optional<QString> tenantIdentifier(
    const QUrl &pageUrl, const std::optional<QString> &storedUserTenantId);

// "domain:" + host, "id:" + id or a bare UUID look up by domain or id; anything else is a slug.
[[nodiscard]] std::optional<TenantLookup> tenantLookup(const QString &identifier);

[[nodiscard]] bool isUuid(const QString &text);

// True when a cached tenant row stands for the identifier: same id, same slug, or same custom
// domain with or without a leading "www.".
[[nodiscard]] bool tenantRowMatches(const QJsonObject &row, const TenantLookup &lookup);

}  // namespace velatto::session
