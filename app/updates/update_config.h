#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velatto::updates {

// The updater's build-time settings: manifest addresses, the minisign public key, the privileged
// installer command ({pacote} stands for the package) and the site's download page, beside the
// first manifest. Builds for the tests also take VELATTO_UPDATE_ENDPOINTS, VELATTO_UPDATE_PUBKEY
// and VELATTO_UPDATE_INSTALLER from the environment; packages never do, so an installed program
// trusts only its own key and installer.
struct UpdateConfig {
  QStringList endpoints;
  QString publicKey;
  QString installer;
  QString downloadPage;

  [[nodiscard]] bool enabled() const { return !endpoints.isEmpty() && !publicKey.isEmpty(); }

  [[nodiscard]] static UpdateConfig fromBuildAndEnvironment(
      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
};

}  // namespace velatto::updates
