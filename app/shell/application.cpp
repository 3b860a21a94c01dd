/*
 * Assembles the program. create builds storage, backend access, sign-in, session state, the sales
 * counter and the lodging services in dependency order; wire then connects their signals and
 * registers each area's page commands, and setUpUpdates adds the update machinery. start begins
 * updates, the tenant load, the maintenance check and the session restore. Login changes fan out
 * to the counter, error reporting, the password check and refreshSoldKinds, which decides
 * asynchronously whether lodging and camping are sold for the current tenant.
 */
#include "app/shell/application.h"

#include "app/backend/logger_commands.h"
#include "app/lodging/lodging_commands.h"
#include "app/lodging/stay_reprice.h"
#include "app/sales/addons/addons_commands.h"
#include "app/sales/common/permission_keys.h"
#include "app/sales/customer/customer_commands.h"
#include "app/sales/screen/catalogue_commands.h"
#include "app/sales/screen/checkout_commands.h"
#include "app/sales/screen/discount_commands.h"
#include "app/sales/screen/payment_commands.h"
#include "app/sales/screen/post_sale_commands.h"
#include "app/sales/screen/sale_commands.h"
#include "app/session/maintenance_commands.h"
#include "app/session/session_commands.h"
#include "app/session/tenancy_commands.h"
#include "app/shell/shell_commands.h"
#include "app/updates/updates_commands.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace velatto::shell {

// Holds references to the host's ports. The console falls back to the host console when none is
// given, and local storage arrives already chosen by create.
Application::Application(HostPorts &ports, std::unique_ptr<platform::KeyValueStorage> local)
    : commands_(ports.commands),
      snapshots_(ports.commands),
      cookies_(ports.cookies),
      clock_(ports.clock),
      config_(ports.config),
      local_(std::move(local)),
      console_(ports.console ? *ports.console : platform::hostConsole()),
      clipboard_(ports.clipboard),
      documentRenderer_(ports.documentRenderer),
      downloads_(ports.downloads) {}

Application::~Application() = default;

std::expected<std::unique_ptr<Application>, QString> Application::create(HostPorts ports) {
  auto local = std::move(ports.localStorage);
  // When the host gives no storage, a file at the default path serves as local storage.
  if (!local) local = std::make_unique<platform::FileStorage>(platform::FileStorage::defaultPath());
  // Services hold references into the application's members, so the application exists first and
  // owns all of them.
  std::unique_ptr<Application> app(new Application(ports, std::move(local)));

  // Backend access comes first, because most services below take the backend, its shared client or
  // its staff client.
  auto backend = backend::BackendAccess::create(backend::BackendPorts{
      .config = app->config_,
      .clock = app->clock_,
      .localStorage = *app->local_,
      .cookies = app->cookies_,
      .events = app->events_,
      .page = app->page_,
      .console = app->console_,
  });
  app->backend_ = std::move(backend);
  // Login needs the backend and local storage, and the login page needs the login, the logger and
  // the notifier, so they are built in that order.
  app->login_ = std::make_unique<session::StaffLogin>(*app->backend_, *app->local_, app->clock_);
  app->notifier_ = std::make_unique<PageNotifier>(app->commands_);
  app->loginPage_ = std::make_unique<LoginPage>(*app->login_, app->backend_->logger(),
                                                *app->notifier_, app->session_, app->clock_);

  app->permissions_ =
      std::make_unique<session::Permissions>(*app->backend_, *app->login_, app->clock_);
  // The tenant state, branding and maintenance read through the shared client; the module list and
  // module lookup use the staff client.
  auto &shared = app->backend_->sharedClient();
  app->tenant_ = std::make_unique<session::TenantState>(
      session::TenantState::Ports{.client = shared,
                                  .localStorage = *app->local_,
                                  .clock = app->clock_,
                                  .page = app->page_,
                                  .events = app->events_});
  app->branding_ = std::make_unique<session::Branding>(shared, *app->local_, app->clock_);
  app->modules_ = std::make_unique<session::ModuleList>(app->backend_->staffClient());
  app->moduleLookup_ = std::make_unique<session::ModuleLookup>(app->backend_->staffClient(),
                                                               app->session_, app->clock_);
  app->lodgingOffers_ = std::make_unique<lodging::LodgingOffers>(
      lodging::LodgingBackend::from(*app->backend_), *app->moduleLookup_);
  app->maintenance_ =
      std::make_unique<session::Maintenance>(shared, app->session_, *app->local_, app->clock_);
  // The reprice callback holds the address of rooms_ and dereferences it only when called, so the
  // lodging catalogue can be created after the counter.
  app->counter_ = std::make_unique<sales::SalesCounter>(
      sales::SalesCounter::Services{.backend = sales::SalesBackend::from(*app->backend_),
                                    .clock = app->clock_,
                                    .notifier = *app->notifier_,
                                    .sessionStorage = app->session_,
                                    .automaticPromotions = true,
                                    .clipboard = app->clipboard_,
                                    .documentRenderer = app->documentRenderer_,
                                    .downloads = app->downloads_,
                                    .page = &app->page_,
                                    .repriceStay = [rooms = &app->rooms_](sales::SaleDraft draft) {
                                      return lodging::repriceRoomLines(**rooms, std::move(draft));
                                    }});
  const auto lodgingBackend = lodging::LodgingBackend::from(*app->backend_);
  app->rooms_ = std::make_unique<lodging::LodgingCatalogue>(
      lodging::LodgingCatalogue::Services{lodgingBackend, app->clock_, *app->notifier_});
  app->campingAreas_ = std::make_unique<lodging::CampingCatalogue>(
      lodging::CampingCatalogue::Services{lodgingBackend, *app->notifier_});
  // Stay forms need both catalogues and the counter's screen, so they come after all three.
  app->stayForms_ = std::make_unique<lodging::StayForms>(
      lodging::StayForms::Services{.rooms = *app->rooms_,
                                   .camping = *app->campingAreas_,
                                   .screen = app->counter_->screen(),
                                   .clock = app->clock_,
                                   .notifier = *app->notifier_});
  // Temporary passwords of new customers never reach a log, an audit entry or a report.
  app->backend_->redactor().addSecretSource(
      [counter = app->counter_.get()] { return counter->customers().temporaryPasswords(); });

  app->password_ =
      std::make_unique<session::PasswordChange>(*app->backend_, *app->login_, *app->notifier_);
  // Wiring runs once every service exists, and updates are set up last, from the host ports passed
  // in.
  app->wire();
  app->setUpUpdates(ports);
  return app;
}

void Application::setUpUpdates(HostPorts &ports) {
  updateConfig_ = ports.updates;
  // A fetcher and installer from the host win; otherwise a network fetcher and a command installer
  // from the update config are used.
  updateFetcher_ = ports.updateFetcher ? std::move(ports.updateFetcher)
                                       : std::make_unique<updates::NetworkFetcher>(clock_);
  installer_ = ports.installer
                   ? std::move(ports.installer)
                   : std::make_unique<updates::CommandInstaller>(updateConfig_.installer);
  updater_ = std::make_unique<updates::Updater>(
      updates::Updater::Config{.endpoints = updateConfig_.endpoints,
                               .publicKey = updateConfig_.publicKey,
                               .currentVersion = config_.version},
      updates::Updater::Ports{*updateFetcher_, *installer_, ports.relaunch});
  updateGate_ = std::make_unique<updates::UpdateGate>(updates::UpdateGate::Ports{
      .updater = *updater_,
      .clock = clock_,
      .reportFailure =
          [this](const QString &message) {
            // Update failures go to error reporting tagged with area `atualizacao`.
            backend_->errorReporter().captureException(
                backend::ErrorInstance{u"Error"_s, message, {}},
                backend::ReportScope{.tags = {{u"area"_s, u"atualizacao"_s}}});
          },
  });
  // Each gate change is published to the page as the `update` snapshot.
  connect(updateGate_.get(), &updates::UpdateGate::changed, this,
          [this] { commands_.publish(u"update"_s, updateGate_->snapshot()); });
  updates::registerUpdaterCommands(commands_, *updater_);
  updates::registerUpdateGateCommands(commands_, *updateGate_, updateConfig_.downloadPage);
}

void Application::start() {
  // Without a site or a key to trust there is nothing to look for.
  if (updateConfig_.enabled()) updateGate_->start();
  // The task of the tenant load is not awaited here, so the maintenance check and the session
  // restore are called without waiting for it to finish.
  tenant_->start();
  maintenance_->checkStatus();
  login_->restore();
}

QString Application::themeChoice() const {
  return shell::themeChoice(*local_);
}

// What one service tells another, then each area's commands (they publish their own snapshots).
void Application::wire() {
  connect(permissions_.get(), &session::Permissions::changed, this,
          [this] { counter_->setPermissions(permissions_->state()); });
  connect(branding_.get(), &session::Branding::changed, this, [this] {
    // On each branding change, the page gets a snapshot for the current path, and the counter
    // takes its add-on labels and the company name and logo for post-sale documents.
    commands_.publish(u"branding"_s, branding_->snapshot(page_.path()));
    const auto &config = branding_->config();
    counter_->extras().setLabels(config.value(u"rotulo_adicional_singular"_s).toString(),
                                 config.value(u"rotulo_adicional_plural"_s).toString());
    counter_->postSale().setBranding(config.value(u"nome_empresa"_s).toString(),
                                     config.value(u"logo_url"_s).toString());
  });
  counter_->customers().setPageOrigin(page_.origin());
  branding_->follow(*login_, *tenant_);
  modules_->follow(*login_, *tenant_);
  // A tenant change refreshes the tenant tags and context of error reporting.
  connect(tenant_.get(), &session::TenantState::changed, this,
          &Application::syncErrorReportingContext);
  connect(login_.get(), &session::StaffLogin::changed, this, [this] {
    // The sale identity takes the login's tenant id and user id, both empty when signed out.
    counter_->setIdentity(login_->tenantId().value_or(QString()),
                          login_->user().value(QLatin1String("id")).toString());
    const auto profile = login_->profile();
    const QString email = login_->user().value(QLatin1String("email")).toString();
    counter_->customers().setOperator(profile ? profile->nome : QString(), email);
    counter_->setOperator(profile ? profile->id : QString(), profile ? profile->nome : QString(),
                          email);
    syncErrorReportingContext();
    // Each login change also runs the password check and refreshes the sold kinds; that refresh
    // returns at once when the tenant is unchanged.
    password_->check();
    refreshSoldKinds();
  });
  // The page leaves after the answer of the command that caused it (sign-in, sign-out), so that
  // answer reaches the page that asked instead of the one that replaces it.
  connect(
      login_.get(), &session::StaffLogin::navigationRequested, this,
      [this](const QString &path) {
        commands_.publish(u"navigate"_s, QJsonObject{{u"path"_s, path}});
      },
      Qt::QueuedConnection);
  connect(
      &events_, &platform::WindowEventBus::raised, this,
      [this](const QString &name, const QJsonObject &detail) {
        // Window events are forwarded to the page with their name and detail.
        commands_.publish(u"window-event"_s, QJsonObject{{u"name"_s, name}, {u"detail"_s, detail}});
      });

  session::registerSessionCommands(commands_, *login_, *password_);
  session::registerTenancyCommands(commands_, *permissions_, *branding_, page_,
                                   sales::keys::kAccess);
  session::registerMaintenanceCommands(commands_,
                                       {*maintenance_, *tenant_, *branding_, *notifier_, clock_});
  registerShellCommands(commands_,
                        {page_, *local_, config_, *login_, *tenant_, *branding_, *loginPage_});
  sales::registerSaleCommands(commands_, snapshots_, counter_->screen());
  sales::registerCatalogueCommands(commands_, snapshots_, *counter_);
  sales::registerPaymentCommands(commands_, snapshots_, counter_->payments(), counter_->summary());
  sales::registerDiscountCommands(commands_, snapshots_, *counter_);
  sales::registerCheckoutCommands(commands_, snapshots_, *counter_);
  sales::registerPostSaleCommands(commands_, counter_->postSale());
  sales::registerAddonsCommands(commands_, snapshots_, counter_->extras());
  sales::registerCustomerCommands(commands_, counter_->customers());
  lodging::registerLodgingCommands(commands_, snapshots_, *stayForms_);
  backend::registerLoggerCommands(commands_, backend_->logger());
}

void Application::refreshSoldKinds() {
  const QString tenantId = login_->tenantId().value_or(QString());
  // Only a new tenant id starts a read; an empty id after sign-out is a change too and is read
  // like any other.
  if (tenantId == soldKindsTenant_) return;
  soldKindsTenant_ = tenantId;
  // The generation lets a read for an older tenant drop its answer once a newer read has started.
  const auto generation = ++soldKindsGeneration_;
  // Lodging and camping are offered when the tenant has the module and something to sell; a
  // failed module read counts as the module, a failed count as nothing to sell.
  [](QPointer<Application> self, QString tenant, quint64 asked) -> QCoro::Task<> {
    Application *app = self.data();
    if (app == nullptr) co_return;
    const bool lodging = co_await app->lodgingOffers_->lodgingOffered(tenant);
    app = self.data();
    if (app == nullptr || asked != app->soldKindsGeneration_) co_return;
    const bool camping = co_await app->lodgingOffers_->campingOffered(tenant);
    app = self.data();
    if (app == nullptr || asked != app->soldKindsGeneration_) co_return;
    // Both answers arrive for the same tenant before the counter is told; for example, {true,
    // false} offers lodging but not camping.
    app->counter_->setSoldKinds({lodging, camping});
  }(QPointer<Application>(this), tenantId, generation);
}

void Application::syncErrorReportingContext() {
  auto &reporter = backend_->errorReporter();
  const auto effective = login_->profile();
  // The tenant tags come from TenantState, not from the login's profile.
  if (const auto &tenant = tenant_->tenant()) {
    reporter.setTag(u"tenant_id"_s, tenant->id);
    reporter.setTag(u"tenant_slug"_s, tenant->slug);
    reporter.setContext(
        u"tenant"_s,
        QJsonObject{{u"id"_s, tenant->id},
                    {u"nome"_s, tenant->nome},
                    {u"slug"_s, tenant->slug},
                    {u"plano"_s, tenant->plano ? QJsonValue(*tenant->plano) : QJsonValue()}});
  } else {
    reporter.removeTag(u"tenant_id"_s);
    reporter.removeTag(u"tenant_slug"_s);
    reporter.removeContext(u"tenant"_s);
  }
  if (effective) {
    // A profile without a user id falls back to the id of the signed-in user.
    const QString userId = effective->userId.isEmpty()
                               ? login_->user().value(QLatin1String("id")).toString()
                               : effective->userId;
    reporter.setUser(QJsonObject{
        {u"id"_s, userId}, {u"email"_s, effective->email}, {u"username"_s, effective->nome}});
    reporter.setTag(u"user_role"_s, effective->role);
    reporter.setTag(u"auth_source"_s, u"supabase"_s);
    // When the session is not impersonating, the impersonation tag is removed rather than set to
    // false.
    if (login_->isImpersonating()) {
      reporter.setTag(u"is_impersonating"_s, u"true"_s);
    } else {
      reporter.removeTag(u"is_impersonating"_s);
    }
  } else {
    // When signed out, the user is cleared and the three user tags are removed, while the tenant
    // tags follow the tenant state alone.
    reporter.setUser({});
    for (const auto &tag : {u"user_role"_s, u"auth_source"_s, u"is_impersonating"_s})
      reporter.removeTag(tag);
  }
}

}  // namespace velatto::shell
