/*
 * Works out which tenant a page address names, how to look up its row, and whether a cached row
 * answers that lookup. tenantIdentifier yields the raw identifier, tenantLookup classifies it by
 * prefix or shape, and tenantRowMatches compares a row with the result.
 */
#include "app/session/tenant_identifier.h"

#include <QRegularExpression>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace velatto::session {

namespace {

const QString kDomainPrefix = u"domain:"_s;
const QString kIdPrefix = u"id:"_s;

QString withoutWww(const QString &host) {
  const QString lower = host.trimmed().toLower();
  return lower.startsWith(u"www."_s) ? lower.mid(4) : lower;
}

}  // namespace

bool isUuid(const QString &text) {
  static const QRegularExpression uuid(
      u"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"_s);
  return uuid.match(text).hasMatch();
}

std::optional<QString> tenantIdentifier(const QUrl &pageUrl,
                                        const std::optional<QString> &storedUserTenantId) {
  const QString fromQuery =
      QUrlQuery(pageUrl).queryItemValue(u"tenant"_s, QUrl::FullyDecoded).trimmed();
  // The value is decoded and trimmed, so "?tenant=%20abc%20" gives "abc"; a blank parameter falls
  // through to the stored id.
  if (!fromQuery.isEmpty()) return fromQuery;

  if (pageUrl.path().startsWith(u"/painel"_s) && storedUserTenantId &&
      !storedUserTenantId->trimmed().isEmpty()) {
    return kIdPrefix + storedUserTenantId->trimmed();
  }
  return std::nullopt;
}

std::optional<TenantLookup> tenantLookup(const QString &identifier) {
  const QString text = identifier.trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (text.startsWith(kDomainPrefix)) {
    const QString host = text.mid(kDomainPrefix.size()).trimmed().toLower();
    // The prefixes are matched case-sensitively; "domain:" followed only by blanks gives none.
    if (host.isEmpty()) return std::nullopt;
    return TenantLookup{TenantLookup::By::Domain, host};
  }
  if (text.startsWith(kIdPrefix)) {
    const QString id = text.mid(kIdPrefix.size()).trimmed();
    if (id.isEmpty()) return std::nullopt;
    return TenantLookup{TenantLookup::By::Id, id};
  }
  // A text shaped like a UUID is taken as an id even without the "id:" prefix.
  if (isUuid(text)) return TenantLookup{TenantLookup::By::Id, text};
  return TenantLookup{TenantLookup::By::Slug, text};
}

bool tenantRowMatches(const QJsonObject &row, const TenantLookup &lookup) {
  const QString id = row.value("id"_L1).toString();
  const QString slug = row.value("slug"_L1).toString();
  const QString domain = row.value("dominio_personalizado"_L1).toString();
  // Ids match ignoring case, slugs match exactly, and domains are compared after withoutWww on
  // both sides.
  if (!id.isEmpty() && id.compare(lookup.value, Qt::CaseInsensitive) == 0) return true;
  if (!slug.isEmpty() && slug == lookup.value) return true;
  return !domain.isEmpty() && withoutWww(domain) == withoutWww(lookup.value);
}

}  // namespace velatto::session
