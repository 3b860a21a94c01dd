/*
 * Builds the runtime configuration from the compiled-in constants, then lets chosen environment
 * variables replace some of them. fromBuild reads every build constant and trims trailing slashes
 * off the URL values. fromBuildAndEnvironment starts from that and overrides only the variables
 * that are present. The web panel URL, update endpoints, update key and version have no override
 * here, and userAgent is left empty by both.
 */
#include "app/platform/runtime_config.h"

#include "velatto_build_config.h"

namespace velatto::platform {

namespace {

QString withoutTrailingSlash(QString url) {
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  return url;
}

}  // namespace

QString RuntimeConfig::release() const {
  return QString::fromUtf8(build::kPackageName).toLower() + QStringLiteral("-desktop@") + version;
}

RuntimeConfig RuntimeConfig::fromBuild() {
  RuntimeConfig config;
  config.backendUrl = withoutTrailingSlash(QString::fromUtf8(build::kBackendUrl));
  config.anonKey = QString::fromUtf8(build::kAnonKey);
  config.sentryDsn = QString::fromUtf8(build::kSentryDsn);
  config.webPanelUrl = withoutTrailingSlash(QString::fromUtf8(build::kWebPanelUrl));
  config.postalCodeUrl = withoutTrailingSlash(QString::fromUtf8(build::kPostalCodeUrl));
  config.publicAppUrl = withoutTrailingSlash(QString::fromUtf8(build::kPublicAppUrl));
  config.publicTenantDomain = QString::fromUtf8(build::kPublicTenantDomain);
  // The endpoints arrive as one ';'-separated string. Empty pieces are dropped, so "a;;b;" gives
  // two entries and an empty constant gives an empty list.
  config.updateEndpoints =
      QString::fromUtf8(build::kUpdateEndpoints).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  config.updatePublicKey = QString::fromUtf8(build::kUpdatePublicKey);
  config.version = QString::fromUtf8(build::kVersion);
  return config;
}

RuntimeConfig RuntimeConfig::fromBuildAndEnvironment(const QProcessEnvironment &environment) {
  auto config = fromBuild();
  // An override that is set but empty is taken as given: the tests use it to run without a DSN.
  if (environment.contains(QStringLiteral("VELATTO_BACKEND_URL")))
    config.backendUrl =
        withoutTrailingSlash(environment.value(QStringLiteral("VELATTO_BACKEND_URL")));
  if (environment.contains(QStringLiteral("VELATTO_ANON_KEY")))
    config.anonKey = environment.value(QStringLiteral("VELATTO_ANON_KEY"));
  if (environment.contains(QStringLiteral("VELATTO_SENTRY_DSN")))
    config.sentryDsn = environment.value(QStringLiteral("VELATTO_SENTRY_DSN"));
  if (environment.contains(QStringLiteral("VELATTO_POSTAL_CODE_URL")))
    config.postalCodeUrl =
        withoutTrailingSlash(environment.value(QStringLiteral("VELATTO_POSTAL_CODE_URL")));
  if (environment.contains(QStringLiteral("VELATTO_PUBLIC_APP_URL")))
    config.publicAppUrl =
        withoutTrailingSlash(environment.value(QStringLiteral("VELATTO_PUBLIC_APP_URL")));
  if (environment.contains(QStringLiteral("VELATTO_PUBLIC_TENANT_DOMAIN")))
    config.publicTenantDomain = environment.value(QStringLiteral("VELATTO_PUBLIC_TENANT_DOMAIN"));
  // Always recomputed from the environment. Only the exact value "1" turns it on; "true", "yes" or
  // an unset variable leave it false.
  config.developerConsole =
      environment.value(QStringLiteral("VELATTO_DEV_CONSOLE")) == QStringLiteral("1");
  return config;
}

}  // namespace velatto::platform
