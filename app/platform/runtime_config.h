#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velatto::platform {

// The configuration fixed at build time (velatto_build_config.h), with the values the demo and the
// tests point elsewhere: VELATTO_BACKEND_URL, VELATTO_ANON_KEY, VELATTO_SENTRY_DSN,
// VELATTO_POSTAL_CODE_URL, VELATTO_PUBLIC_APP_URL and VELATTO_PUBLIC_TENANT_DOMAIN.
// The user agent is the web view's; the host fills it in before the core starts.
struct RuntimeConfig {
  QString backendUrl;  // without a trailing slash
  QString anonKey;
  QString sentryDsn;
  QString webPanelUrl;
  // The postal-code service (ViaCEP's JSON form under /ws/<cep>/json/), without a trailing slash.
  QString postalCodeUrl;
  // Where customers open payment links and quotes (<publicAppUrl>/pagar/<token>), without a
  // trailing slash; and the domain under which a park's slug names its own public site.
  QString publicAppUrl;
  QString publicTenantDomain;
  QStringList updateEndpoints;
  QString updatePublicKey;
  QString version;
  QString userAgent;
  // Opens the console lines that a secure origin keeps silent (VELATTO_DEV_CONSOLE=1).
  bool developerConsole = false;

  // "velatto-desktop@" + version.
  [[nodiscard]] QString release() const;
  [[nodiscard]] static QString environment() { return QStringLiteral("desktop"); }

  [[nodiscard]] static RuntimeConfig fromBuild();
  [[nodiscard]] static RuntimeConfig fromBuildAndEnvironment(
      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
};

}  // namespace velatto::platform
