/*
 * Decides whose white-label configuration to show, loads it and turns it into what the page
 * applies. brandingKey picks the tenant id or slug, and follow reloads whenever that key changes.
 * read shows the local-storage copy at once and stops there while it is under ten minutes old;
 * otherwise it queries the active `whitelabel_config` row, merges it over the defaults and caches
 * it with a timestamp. A generation counter and a guarded pointer let only the latest read, on a
 * live object, write its result.
 */
#include "app/session/branding.h"

#include "app/backend/error_value.h"
#include "app/backend/postgrest_query.h"
#include "app/session/branding_defaults.h"
#include "app/session/theme_css.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace velatto::session {

namespace {

const QString kTimeSuffix = u"_at"_s;

QString textField(const QJsonObject &config, QLatin1StringView field) {
  const auto value = config.value(field);
  return value.isString() ? value.toString().trimmed() : QString();
}

bool isWebAddress(const QString &url) {
  const QUrl parsed(url, QUrl::StrictMode);
  return parsed.isValid() && !parsed.host().isEmpty() &&
         (parsed.scheme() == u"https"_s || parsed.scheme() == u"http"_s);
}

QJsonObject link(const QString &kind, const QString &label, const QString &url, bool external) {
  return QJsonObject{
      {u"kind"_s, kind}, {u"label"_s, label}, {u"url"_s, url}, {u"external"_s, external}};
}

}  // namespace

QString BrandingKey::cacheKey() const {
  // An empty id or slug counts as absent, so {id "", slug "acme"} gives "whitelabel_config:acme".
  if (tenantId && !tenantId->isEmpty()) return Branding::kCachePrefix + *tenantId;
  if (tenantSlug && !tenantSlug->isEmpty()) return Branding::kCachePrefix + *tenantSlug;
  return Branding::kCachePrefix + u"master"_s;
}

// The profile's tenant id wins over the tenant state's. The slug is copied independently, so a key
// can carry both, and a slug change alone makes two keys unequal.
BrandingKey brandingKey(const std::optional<StaffProfile> &profile, const TenantState &tenant) {
  BrandingKey key;
  if (profile && profile->tenantId && !profile->tenantId->isEmpty()) {
    key.tenantId = profile->tenantId;
  } else if (!tenant.tenantId().isEmpty()) {
    key.tenantId = tenant.tenantId();
  }
  if (!tenant.tenantSlug().isEmpty()) key.tenantSlug = tenant.tenantSlug();
  return key;
}

PageHead pageHead(const QString &path, const QJsonObject &config) {
  if (path.startsWith(u"/master"_s)) {
    return PageHead{true, u"Velatto — Painel Master"_s, {}, u"/favicon.ico"_s};
  }
  if (path.startsWith(u"/painel"_s)) {
    return PageHead{true, u"Velatto — Painel"_s, {}, u"/favicon.ico"_s};
  }
  // The title falls back to the company name and may end up empty; a missing favicon falls back to
  // the product icon.
  QString title = textField(config, "meta_title"_L1);
  if (title.isEmpty()) title = textField(config, "nome_empresa"_L1);
  QString favicon = textField(config, "favicon_url"_L1);
  if (favicon.isEmpty()) favicon = u"/favicon.ico"_s;
  return PageHead{false, title, textField(config, "meta_description"_L1), favicon};
}

QJsonArray contactLinks(const QJsonObject &config) {
  QJsonArray links;
  QString digits = textField(config, "whatsapp"_L1);
  digits.remove(QRegularExpression(u"\\D"_s));
  if (!digits.isEmpty()) {
    links.append(link(u"whatsapp"_s, u"WhatsApp"_s, u"https://wa.me/55"_s + digits, true));
  }
  // Only web addresses: anything else (a script address, say) is never offered as a link.
  if (const QString url = textField(config, "instagram_url"_L1); isWebAddress(url)) {
    links.append(link(u"instagram"_s, u"Instagram"_s, url, true));
  }
  if (const QString url = textField(config, "facebook_url"_L1); isWebAddress(url)) {
    links.append(link(u"facebook"_s, u"Facebook"_s, url, true));
  }
  // Requires exactly one "@" with no whitespace, ":", "/", "?" or "#" on either side; the mailto
  // link is marked not external.
  static const QRegularExpression email(u"^[^\\s@:/?#]+@[^\\s@:/?#]+$"_s);
  if (const QString address = textField(config, "email"_L1); email.match(address).hasMatch()) {
    links.append(link(u"email"_s, u"E-mail"_s, u"mailto:"_s + address, false));
  }
  return links;
}

Branding::Branding(backend::BackendClient &client, platform::KeyValueStorage &localStorage,
                   platform::Clock &clock, QObject *parent)
    : QObject(parent),
      client_(client),
      local_(localStorage),
      clock_(clock),
      config_(brandingDefaults()) {}

void Branding::follow(StaffLogin &login, TenantState &tenant) {
  // Runs once immediately and again on every change of either source. It loads only on the first
  // call or when the computed key differs from the last one read.
  auto reconsider = [this, &login, &tenant] {
    const BrandingKey key = brandingKey(login.profile(), tenant);
    if (!started_ || key != key_) load(key);
  };
  connect(&login, &StaffLogin::changed, this, reconsider);
  connect(&tenant, &TenantState::changed, this, reconsider);
  reconsider();
}

QCoro::Task<> Branding::load(BrandingKey key) {
  co_await read(std::move(key), false);
}

QCoro::Task<> Branding::refetch() {
  co_await read(key_, true);
}

void Branding::dropCache(const QString &cacheKey) {
  local_.removeItem(cacheKey);
  local_.removeItem(cacheKey + kTimeSuffix);
}

QCoro::Task<> Branding::read(BrandingKey key, bool ignoreCache) {
  // The guarded pointer and generation number let the code after the network wait detect a
  // destroyed object or a newer read, and drop this answer.
  QPointer<Branding> self(this);
  const auto my = ++generation_;
  // sameKey is computed before started_ and key_ are overwritten. A repeat of the shown key with
  // no cache keeps the current configuration rather than flashing the defaults.
  const bool sameKey = started_ && key == key_;
  started_ = true;
  key_ = key;
  const QString cacheKey = key.cacheKey();

  const auto cachedText = local_.getItem(cacheKey);
  const QJsonObject cached =
      cachedText ? QJsonDocument::fromJson(cachedText->toUtf8()).object() : QJsonObject();
  if (!cached.isEmpty()) {
    config_ = mergeOverDefaults(cached);
  } else if (!sameKey) {
    config_ = brandingDefaults();  // never another tenant's branding while this one loads
  }
  error_.clear();
  if (!ignoreCache && !cached.isEmpty()) {
    bool ok = false;
    // A missing or unparsable timestamp leaves ok false and forces a query. Example: stored at
    // 1,000,000 and now 1,500,000 gives age 500,000, under 600,000, so the cached copy stands. A
    // negative age also forces a query.
    const qint64 at = local_.getItem(cacheKey + kTimeSuffix).value_or(QString()).toLongLong(&ok);
    const qint64 age = clock_.nowMs() - at;
    if (ok && age >= 0 && age < kCacheFresh.count()) {
      loading_ = false;
      emit changed();
      co_return;
    }
  }
  loading_ = true;
  emit changed();

  auto query = backend::TableQuery::from(u"whitelabel_config"_s);
  query.select(u"*"_s).eq(u"ativo"_s, true);
  // Without a tenant id the query covers every active row, with no filter by slug.
  if (key.tenantId && !key.tenantId->isEmpty()) query.eq(u"tenant_id"_s, *key.tenantId);
  const auto row = co_await client_.maybeOne(query);
  if (!self || my != generation_) co_return;

  if (!row) {
    if (row.error().code == backend::BackendError::kNoSingleRow) {
      // More than one row answers: nothing cached can be trusted.
      dropCache(cacheKey);
      config_ = brandingDefaults();
    } else {
      // Other failures keep the shown configuration and report the backend's message, or a text
      // derived from the error when it has none.
      error_ =
          row.error().message.isEmpty() ? backend::errorToText(row.error()) : row.error().message;
    }
  } else if (*row) {
    config_ = mergeOverDefaults(**row);
    // The merged configuration, not the raw row, is cached, so a later read merges an already
    // complete object.
    local_.setItem(cacheKey,
                   QString::fromUtf8(QJsonDocument(config_).toJson(QJsonDocument::Compact)));
    local_.setItem(cacheKey + kTimeSuffix, QString::number(clock_.nowMs()));
  } else if (!key.tenantId || key.tenantId->isEmpty()) {
    // With no row and no tenant id, the master view returns to the defaults and forgets any stale
    // cache.
    dropCache(cacheKey);
    config_ = brandingDefaults();
  }
  // A known tenant without a row keeps what is shown (its cached configuration or the defaults).
  loading_ = false;
  emit changed();
}

QJsonObject Branding::snapshot(const QString &path) const {
  const ThemeStyle style = themeStyle(config_);
  const ThemeFonts fonts = themeFonts(config_);
  const PageHead head = pageHead(path, config_);
  QJsonArray issues;
  for (const auto &issue : style.issues) issues.append(issue.toJson());
  const auto optionalText = [](const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue();
  };
  return QJsonObject{
      {u"loading"_s, loading_},
      {u"error"_s, error_.isEmpty() ? QJsonValue() : QJsonValue(error_)},
      {u"config"_s, config_},
      {u"nomeEmpresa"_s, config_.value("nome_empresa"_L1)},
      {u"logoUrl"_s, config_.value("logo_url"_L1)},
      {u"logoBrancoUrl"_s, config_.value("logo_branco_url"_L1)},
      {u"themeCss"_s, style.css},
      {u"themeIssues"_s, issues},
      {u"fontVariables"_s, QJsonObject{{u"--font-titulo"_s, optionalText(fonts.titleVariable)},
                                       {u"--font-corpo"_s, optionalText(fonts.bodyVariable)}}},
      {u"fontsHref"_s, optionalText(fonts.href)},
      {u"painelFixo"_s, head.painelFixo},
      {u"title"_s, head.title},
      {u"description"_s, head.description},
      {u"favicon"_s, head.favicon},
      {u"contacts"_s, contactLinks(config_)},
  };
}

}  // namespace velatto::session
