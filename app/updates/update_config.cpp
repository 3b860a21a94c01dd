/*
 * Builds the updater settings from values compiled into the build. Environment variables replace
 * those values only when the build marks them overridable. The download page is derived from the
 * first manifest address.
 */
#include "app/updates/update_config.h"

#include "velatto_update_config.h"

#include <QUrl>

namespace velatto::updates {

namespace {

QStringList addresses(const QString &text) {
  // Addresses are separated by ';' and empty pieces are dropped, so "a;;b;" gives two addresses.
  return text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

}  // namespace

UpdateConfig UpdateConfig::fromBuildAndEnvironment(const QProcessEnvironment &environment) {
  UpdateConfig config;
  config.endpoints = addresses(QString::fromUtf8(build::kUpdateManifests));
  config.publicKey = QString::fromUtf8(build::kUpdateSignatureKey);
  config.installer = QString::fromUtf8(build::kUpdateInstaller);
  if (build::kUpdateOverridable) {
    // Presence alone decides: a variable that is set but empty clears the endpoints, which makes
    // enabled() false.
    if (environment.contains(QStringLiteral("VELATTO_UPDATE_ENDPOINTS")))
      config.endpoints = addresses(environment.value(QStringLiteral("VELATTO_UPDATE_ENDPOINTS")));
    if (environment.contains(QStringLiteral("VELATTO_UPDATE_PUBKEY")))
      config.publicKey = environment.value(QStringLiteral("VELATTO_UPDATE_PUBKEY"));
    if (environment.contains(QStringLiteral("VELATTO_UPDATE_INSTALLER")))
      config.installer = environment.value(QStringLiteral("VELATTO_UPDATE_INSTALLER"));
  }
  if (!config.endpoints.isEmpty()) {
    // Resolving the relative "baixar" replaces the last path segment: an endpoint ending in
    // ".../atualizacoes/manifesto.json" gives ".../atualizacoes/baixar".
    config.downloadPage =
        QUrl(config.endpoints.first()).resolved(QUrl(QStringLiteral("baixar"))).toString();
  }
  return config;
}

}  // namespace velatto::updates
