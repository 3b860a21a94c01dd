#pragma once

#include "host/assets/asset_table.h"

#include <QWebEngineUrlSchemeHandler>

#include <functional>

namespace velatto::host {

inline constexpr char kAppScheme[] = "velatto";
inline constexpr char kAppHost[] = "app";

// Registers velatto:// as a secure, local scheme. Must run before the application object exists.
void registerAppScheme();

// The page's origin, velatto://app.
QUrl appOrigin();

// Serves the embedded UI on velatto://app. HTML documents get the content-security policy as
// their first element, with a fresh nonce for the host's own bridge script.
class AssetSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  // `themeChoice` answers the stored theme ("light", "dark" or "system"), written into each
  // document so the first paint already has the right colours.
  AssetSchemeHandler(const assets::AssetTable &table, std::function<QString()> themeChoice,
                     QObject *parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob *job) override;

 private:
  const assets::AssetTable &table_;
  std::function<QString()> themeChoice_;
};

}  // namespace velatto::host
