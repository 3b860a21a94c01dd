#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velatto::platform {

// The configuration fixed at build time (velatto_build_config.h), with the values the demo and the
// tests point elsewhere: VELATTO_BACKEND_URL, VELATTO_ANON_KEY, VELATTO_SENTRY_DSN and
// VELATTO_POSTAL_CODE_URL.
// The user agent is the web view's; the host fills it in before the core starts.
struct RuntimeConfig {
  QString backendUrl;  // without a trailing slash
  QString anonKey;
  QString sentryDsn;
  QString webPanelUrl;
  // The postal-code service (ViaCEP's JSON form under /ws/<cep>/json/), without a trailing slash.
  QString postalCodeUrl;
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
