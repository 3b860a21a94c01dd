#pragma once

#include "app/backend/backend_access.h"
#include "app/lodging/camping_catalogue.h"
#include "app/lodging/lodging_catalogue.h"
#include "app/lodging/lodging_offers.h"
#include "app/lodging/stay_forms.h"
#include "app/platform/clipboard.h"
#include "app/platform/command_registry.h"
#include "app/platform/console.h"
#include "app/platform/cookie_writer.h"
#include "app/platform/download_folder.h"
#include "app/platform/key_value_storage.h"
#include "app/platform/page_state.h"
#include "app/platform/snapshot_channel.h"
#include "app/platform/window_event_bus.h"
#include "app/sales/documents/document.h"
#include "app/sales/screen/sales_counter.h"
#include "app/session/branding.h"
#include "app/session/maintenance.h"
#include "app/session/modules.h"
#include "app/session/password_change.h"
#include "app/session/permissions.h"
#include "app/session/staff_login.h"
#include "app/session/tenant_state.h"
#include "app/shell/login_page.h"
#include "app/shell/page_notifier.h"
#include "app/updates/update_config.h"
#include "app/updates/update_gate.h"
#include "app/updates/updater.h"

#include <memory>

namespace velatto::shell {

// What the host lends the core.
struct HostPorts {
  platform::CommandRegistry &commands;
  platform::CookieWriter &cookies;
  platform::Clock &clock;
  platform::RuntimeConfig config;
  // Local storage; the per-user file when absent.
  std::unique_ptr<platform::KeyValueStorage> localStorage = {};
  platform::Console *console = nullptr;
  // Ends the program and starts the newly installed one (after an update).
  std::function<void()> relaunch = {};
  // Installs update packages; the configured installer command when absent.
  std::unique_ptr<updates::PackageInstaller> installer = {};
  updates::UpdateConfig updates = updates::UpdateConfig::fromBuildAndEnvironment();
  // Fetches update manifests and packages; over the network when absent.
  std::unique_ptr<updates::Fetcher> updateFetcher = {};
  // The system clipboard; none where the host has no GUI.
  platform::Clipboard *clipboard = nullptr;
  // Paints documents (the ticket voucher) and keeps the files the core makes; none where the host
  // has no GUI.
  documents::DocumentRenderer *documentRenderer = nullptr;
  platform::FileDownloads *downloads = nullptr;
};

// The application core, wired once per window: builds every service, registers each area's
// commands and forwards what one service tells another. The rules live in the areas.
class Application : public QObject {
  Q_OBJECT

 public:
  static std::expected<std::unique_ptr<Application>, QString> create(HostPorts ports);
  ~Application() override;

  // Starts the session restore; the page hears about every change through `session` events.
  void start();

  [[nodiscard]] session::StaffLogin &login() { return *login_; }
  [[nodiscard]] session::Permissions &permissions() { return *permissions_; }
  [[nodiscard]] sales::SalesCounter &counter() { return *counter_; }
  [[nodiscard]] backend::BackendAccess &backend() { return *backend_; }
  [[nodiscard]] platform::KeyValueStorage &localStorage() { return *local_; }
  [[nodiscard]] platform::KeyValueStorage &sessionStorage() { return session_; }
  [[nodiscard]] PageNotifier &notifier() { return *notifier_; }
  [[nodiscard]] platform::PageState &page() { return page_; }
  [[nodiscard]] updates::UpdateGate &updateGate() { return *updateGate_; }

  // The stored theme choice: "light", "dark" or "system".
  [[nodiscard]] QString themeChoice() const;

 private:
  Application(HostPorts &ports, std::unique_ptr<platform::KeyValueStorage> local);
  void wire();
  void setUpUpdates(HostPorts &ports);
  void syncErrorReportingContext();
  // Which kinds of stay the sales screen offers, from its own module lookup.
  void refreshSoldKinds();

  platform::CommandRegistry &commands_;
  platform::SnapshotChannel snapshots_;
  platform::CookieWriter &cookies_;
  platform::Clock &clock_;
  platform::RuntimeConfig config_;
  std::unique_ptr<platform::KeyValueStorage> local_;
  platform::MemoryStorage session_;
  platform::WindowEventBus events_;
  platform::PageState page_;
  platform::Console &console_;
  platform::Clipboard *clipboard_;
  documents::DocumentRenderer *documentRenderer_;
  platform::FileDownloads *downloads_;
  std::unique_ptr<backend::BackendAccess> backend_;
  std::unique_ptr<session::StaffLogin> login_;
  std::unique_ptr<PageNotifier> notifier_;
  std::unique_ptr<LoginPage> loginPage_;
  std::unique_ptr<session::Permissions> permissions_;
  std::unique_ptr<session::TenantState> tenant_;
  std::unique_ptr<session::Branding> branding_;
  std::unique_ptr<session::ModuleList> modules_;
  std::unique_ptr<session::ModuleLookup> moduleLookup_;
  std::unique_ptr<lodging::LodgingOffers> lodgingOffers_;
  QString soldKindsTenant_;
  quint64 soldKindsGeneration_ = 0;
  std::unique_ptr<session::Maintenance> maintenance_;
  std::unique_ptr<session::PasswordChange> password_;
  std::unique_ptr<sales::SalesCounter> counter_;
  // The stay forms of the sales screen and the catalogues they price from.
  std::unique_ptr<lodging::LodgingCatalogue> rooms_;
  std::unique_ptr<lodging::CampingCatalogue> campingAreas_;
  std::unique_ptr<lodging::StayForms> stayForms_;
  updates::UpdateConfig updateConfig_;
  std::unique_ptr<updates::Fetcher> updateFetcher_;
  std::unique_ptr<updates::PackageInstaller> installer_;
  std::unique_ptr<updates::Updater> updater_;
  std::unique_ptr<updates::UpdateGate> updateGate_;
};

}  // namespace velatto::shell
