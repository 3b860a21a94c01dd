#include "app/shell/application.h"

#include "app/backend/logger_commands.h"
#include "app/backend/postgrest_query.h"
#include "app/sales/permission_keys.h"
#include "app/sales/sale_commands.h"
#include "app/session/permission_catalogue.h"
#include "app/shell/router_rules.h"
#include "app/updates/updates_commands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace velatto::shell {

using platform::CommandResult;
using platform::invalidArgument;

namespace {

// A text argument; absent or null reads as empty, any other type is refused.
std::expected<QString, platform::CommandError> textArg(const QJsonObject &args, const char *name) {
  const auto value = args.value(QLatin1String(name));
  if (value.isUndefined() || value.isNull()) return QString();
  if (!value.isString()) {
    return std::unexpected(invalidArgument(u"%1 deve ser texto"_s.arg(QLatin1String(name))));
  }
  return value.toString();
}

QString screenName(Screen screen) {
  switch (screen) {
    case Screen::Login:
      return u"login"_s;
    case Screen::Spinner:
      return u"spinner"_s;
    case Screen::Shell:
      return u"shell"_s;
    case Screen::NonStaff:
      return u"nonStaff"_s;
  }
  return u"spinner"_s;
}

}  // namespace

Application::Application(HostPorts &ports, std::unique_ptr<platform::KeyValueStorage> local)
    : commands_(ports.commands),
      cookies_(ports.cookies),
      clock_(ports.clock),
      config_(ports.config),
      local_(std::move(local)),
      console_(ports.console ? *ports.console : platform::hostConsole()) {}

Application::~Application() = default;

std::expected<std::unique_ptr<Application>, QString> Application::create(HostPorts ports) {
  auto local = std::move(ports.localStorage);
  if (!local) local = std::make_unique<platform::FileStorage>(platform::FileStorage::defaultPath());
  std::unique_ptr<Application> app(new Application(ports, std::move(local)));

  auto backend = backend::BackendAccess::create(backend::BackendPorts{
      .config = app->config_,
      .clock = app->clock_,
      .localStorage = *app->local_,
      .cookies = app->cookies_,
      .events = app->events_,
      .page = app->page_,
      .console = app->console_,
  });
  if (!backend) return std::unexpected(backend.error());
  app->backend_ = std::move(*backend);
  app->login_ = std::make_unique<session::StaffLogin>(*app->backend_, *app->local_, app->clock_);
  app->notifier_ = std::make_unique<PageNotifier>(app->commands_);
  app->loginPage_ = std::make_unique<LoginPage>(*app->login_, app->backend_->logger(),
                                                *app->notifier_, app->session_, app->clock_);

  app->permissions_ =
      std::make_unique<session::Permissions>(*app->backend_, *app->login_, app->clock_);
  auto &shared = app->backend_->sharedClient();
  app->tenant_ = std::make_unique<session::TenantState>(
      session::TenantState::Ports{.client = shared,
                                  .localStorage = *app->local_,
                                  .clock = app->clock_,
                                  .page = app->page_,
                                  .events = app->events_});
  app->branding_ = std::make_unique<session::Branding>(shared, *app->local_, app->clock_);
  app->modules_ = std::make_unique<session::ModuleList>(app->backend_->staffClient());
  app->maintenance_ =
      std::make_unique<session::Maintenance>(shared, app->session_, *app->local_, app->clock_);
  app->sale_ = std::make_unique<sales::SaleScreen>(
      sales::SaleScreen::Services{app->clock_, *app->notifier_, app->session_, nullptr});

  Application *raw = app.get();
  connect(raw->permissions_.get(), &session::Permissions::changed, raw, [raw] {
    raw->sale_->setPermissions(raw->permissions_->state());
    raw->commands_.publish(u"permissions"_s, raw->permissionsSnapshot());
  });
  connect(raw->branding_.get(), &session::Branding::changed, raw, [raw] {
    raw->publishBranding();
    raw->publishMaintenance();
  });
  connect(raw->maintenance_.get(), &session::Maintenance::changed, raw,
          [raw] { raw->publishMaintenance(); });
  connect(raw->tenant_.get(), &session::TenantState::changed, raw,
          [raw] { raw->publishMaintenance(); });
  connect(raw->modules_.get(), &session::ModuleList::changed, raw, [raw] {
    raw->sale_->setTenantSellsLodging(
        raw->modules_->temAlgumModulo({u"hospedagem"_s, u"camping"_s}));
  });
  raw->branding_->follow(*raw->login_, *raw->tenant_);
  raw->modules_->follow(*raw->login_, *raw->tenant_);
  sales::registerSaleCommands(raw->commands_, *raw->sale_);
  backend::registerLoggerCommands(raw->commands_, raw->backend_->logger());
  connect(raw->login_.get(), &session::StaffLogin::changed, raw, [raw] {
    raw->sale_->setIdentity(raw->login_->tenantId().value_or(QString()),
                            raw->login_->user().value(QLatin1String("id")).toString());
    raw->syncErrorReportingContext();
    raw->checkPasswordChange();
    raw->publishSession();
  });
  connect(raw->login_.get(), &session::StaffLogin::navigationRequested, raw,
          [raw](const QString &path) {
            raw->commands_.publish(u"navigate"_s, QJsonObject{{u"path"_s, path}});
          });
  connect(&raw->events_, &platform::WindowEventBus::raised, raw,
          [raw](const QString &name, const QJsonObject &detail) {
            raw->commands_.publish(u"window-event"_s,
                                   QJsonObject{{u"name"_s, name}, {u"detail"_s, detail}});
          });
  raw->registerCommands();
  raw->setUpUpdates(ports);
  return app;
}

void Application::setUpUpdates(HostPorts &ports) {
  updateConfig_ = ports.updates;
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
            backend_->errorReporter().captureException(
                backend::ErrorInstance{u"Error"_s, message, {}},
                backend::ReportScope{.tags = {{u"area"_s, u"atualizacao"_s}}});
          },
  });
  connect(updateGate_.get(), &updates::UpdateGate::changed, this,
          [this] { commands_.publish(u"update"_s, updateGate_->snapshot()); });
  updates::registerUpdaterCommands(commands_, *updater_);
  updates::registerUpdateGateCommands(commands_, *updateGate_, updateConfig_.downloadPage);
}

void Application::start() {
  // Without a site or a key to trust there is nothing to look for.
  if (updateConfig_.enabled()) updateGate_->start();
  tenant_->start();
  maintenance_->checkStatus();
  login_->restore();
}

QString Application::themeChoice() const {
  const QString stored = local_->getItem(kThemeKey).value_or(QString());
  if (stored == QLatin1String("light") || stored == QLatin1String("dark")) return stored;
  return u"system"_s;
}

QJsonObject Application::sessionSnapshot() const {
  QJsonValue profile;
  if (const auto effective = login_->profile()) {
    profile = QJsonObject{
        {u"nome"_s, effective->nome.isEmpty() ? QJsonValue() : QJsonValue(effective->nome)},
        {u"email"_s, effective->email},
        {u"role"_s, effective->role},
        {u"tenantNome"_s, effective->tenant ? QJsonValue(effective->tenant->nome) : QJsonValue()}};
  }
  return QJsonObject{{u"loading"_s, login_->loading()},
                     {u"isAuthenticated"_s, login_->isAuthenticated()},
                     {u"isAdminMaster"_s, login_->isAdminMaster()},
                     {u"isAdminTenant"_s, login_->isAdminTenant()},
                     {u"isImpersonating"_s, login_->isImpersonating()},
                     {u"profile"_s, profile},
                     {u"mustChangePassword"_s, mustChangePassword_}};
}

QJsonObject Application::permissionsSnapshot() const {
  QJsonObject snapshot = permissions_->snapshot();
  // The sales area opens only with venda.access; the page shows the restricted notice otherwise.
  const QString &salesKey = sales::keys::kAccess;
  snapshot.insert(
      u"salesAccess"_s,
      QJsonObject{{u"allowed"_s, permissions_->hasPermission(salesKey)},
                  {u"restrictedName"_s, session::PermissionCatalogue::instance().nameOf(salesKey)},
                  {u"keys"_s, QJsonArray{salesKey}}});
  return snapshot;
}

QJsonObject Application::maintenanceSnapshot() const {
  const auto gate = session::maintenanceGate(tenant_->tenant(), maintenance_->loading(),
                                             maintenance_->status(), maintenance_->hasBypass());
  QJsonObject snapshot = gate.toJson();
  snapshot.insert(u"logo"_s, branding_->config().value(QLatin1String("logo_url")));
  snapshot.insert(u"contacts"_s, session::contactLinks(branding_->config()));
  return snapshot;
}

void Application::publishBranding() {
  commands_.publish(u"branding"_s, branding_->snapshot(page_.path()));
}

void Application::publishMaintenance() {
  commands_.publish(u"maintenance"_s, maintenanceSnapshot());
}

void Application::publishSession() {
  commands_.publish(u"session"_s, sessionSnapshot());
}

void Application::syncErrorReportingContext() {
  auto &reporter = backend_->errorReporter();
  const auto effective = login_->profile();
  if (effective && effective->tenant) {
    reporter.setTag(u"tenant_id"_s, effective->tenant->id);
    reporter.setTag(u"tenant_slug"_s, effective->tenant->slug);
    reporter.setContext(u"tenant"_s, QJsonObject{{u"id"_s, effective->tenant->id},
                                                 {u"nome"_s, effective->tenant->nome},
                                                 {u"slug"_s, effective->tenant->slug},
                                                 {u"plano"_s, QJsonValue()}});
  } else {
    reporter.removeTag(u"tenant_id"_s);
    reporter.removeTag(u"tenant_slug"_s);
    reporter.removeContext(u"tenant"_s);
  }
  if (effective) {
    const QString userId = effective->userId.isEmpty()
                               ? login_->user().value(QLatin1String("id")).toString()
                               : effective->userId;
    reporter.setUser(QJsonObject{
        {u"id"_s, userId}, {u"email"_s, effective->email}, {u"username"_s, effective->nome}});
    reporter.setTag(u"user_role"_s, effective->role);
    reporter.setTag(u"auth_source"_s, u"supabase"_s);
    reporter.setTag(u"is_impersonating"_s, login_->isImpersonating() ? u"true"_s : u"false"_s);
  } else {
    reporter.setUser({});
    for (const auto &tag : {u"user_role"_s, u"auth_source"_s, u"is_impersonating"_s})
      reporter.removeTag(tag);
  }
}

QCoro::Task<> Application::checkPasswordChange() {
  QPointer<Application> self(this);
  const QString userId =
      login_->isAuthenticated() ? login_->user().value(QLatin1String("id")).toString() : QString();
  if (userId == checkedUserId_) co_return;
  checkedUserId_ = userId;
  mustChangePassword_ = false;
  if (userId.isEmpty()) co_return;
  auto query = backend::TableQuery::from(u"admin_profiles"_s);
  query.select(u"deve_trocar_senha"_s).eq(u"user_id"_s, userId).atMostOne();
  const auto row = co_await backend_->staffClient().maybeOne(query);
  if (!self || checkedUserId_ != userId) co_return;
  // A failed read leaves the dialog closed.
  const bool must = row && *row && (*row)->value(QLatin1String("deve_trocar_senha")).toBool();
  if (must != mustChangePassword_) {
    mustChangePassword_ = must;
    publishSession();
  }
}

// An address that leaves the program: rebuilt on the web panel when it is one of ours, then
// handed to the system's opener (`url` is read before the first suspension).
QCoro::Task<CommandResult> Application::openOutside(const QString &url) {
  const QUrl target = externalAddress(url, QUrl(config_.webPanelUrl), QUrl(page_.origin()));
  const QJsonObject openerArgs{{u"url"_s, target.toString(QUrl::FullyEncoded)}};
  co_return co_await commands_.invoke(u"plugin:opener|open_url"_s, openerArgs);
}

void Application::registerCommands() {
  commands_.addSync(u"branding.state"_s, [this](const QJsonObject &args) -> CommandResult {
    const auto path = textArg(args, "path");
    if (!path) return std::unexpected(path.error());
    return branding_->snapshot(path->isEmpty() ? page_.path() : *path);
  });

  commands_.addSync(u"maintenance.state"_s,
                    [this](const QJsonObject &) -> CommandResult { return maintenanceSnapshot(); });

  commands_.add(u"maintenance.submitPassword"_s,
                [this](QJsonObject args) -> QCoro::Task<CommandResult> {
                  const auto password = textArg(args, "senha");
                  if (!password) co_return std::unexpected(password.error());
                  QPointer<Application> self(this);
                  const auto outcome = co_await maintenance_->submitPassword(*password);
                  if (!self) co_return QJsonValue();
                  if (!outcome.ignored) notifier_->toast(outcome.kind, outcome.text);
                  if (outcome.granted) {
                    // The page reloads a moment later, so the operator can read the notice.
                    co_await clock_.sleep(session::PasswordOutcome::kReloadDelay);
                    if (self) commands_.publish(u"reload"_s, QJsonObject());
                  }
                  co_return outcome.toJson();
                });

  commands_.addSync(u"permissions.state"_s,
                    [this](const QJsonObject &) -> CommandResult { return permissionsSnapshot(); });

  commands_.addSync(u"page.visible"_s, [this](const QJsonObject &) -> CommandResult {
    permissions_->pageBecameVisible();
    return QJsonValue();
  });

  commands_.addSync(u"permissions.names"_s, [this](const QJsonObject &args) -> CommandResult {
    QStringList keys;
    for (const auto &key : args.value(QLatin1String("chaves")).toArray()) {
      if (!key.isString())
        return std::unexpected(invalidArgument(u"chaves deve ser uma lista de textos"_s));
      keys << key.toString();
    }
    return QJsonObject{{u"nome"_s, session::PermissionCatalogue::instance().namesOf(keys)}};
  });

  commands_.addSync(u"session.state"_s,
                    [this](const QJsonObject &) -> CommandResult { return sessionSnapshot(); });

  commands_.add(u"login.submit"_s, [this](QJsonObject args) -> QCoro::Task<CommandResult> {
    const auto email = textArg(args, "email");
    const auto password = textArg(args, "password");
    const auto redirect = textArg(args, "redirect");
    if (!email || !password || !redirect)
      co_return std::unexpected(invalidArgument(u"formulário inválido"_s));
    const auto answer = co_await loginPage_->submit(*email, *password, *redirect);
    QJsonObject reply;
    if (!answer.error.isEmpty()) reply.insert(u"error"_s, answer.error);
    reply.insert(u"destination"_s,
                 answer.destination ? QJsonValue(*answer.destination) : QJsonValue());
    co_return reply;
  });

  commands_.addSync(u"login.visit"_s, [this](const QJsonObject &args) -> CommandResult {
    const auto redirect = textArg(args, "redirect");
    if (!redirect) return std::unexpected(redirect.error());
    const auto target = loginPage_->visit(*redirect);
    return QJsonObject{{u"destination"_s, target ? QJsonValue(*target) : QJsonValue()}};
  });

  commands_.add(u"session.signOut"_s, [this](QJsonObject) -> QCoro::Task<CommandResult> {
    co_await login_->signOut();
    co_return QJsonValue();
  });

  commands_.add(
      u"session.changePassword"_s, [this](QJsonObject args) -> QCoro::Task<CommandResult> {
        const auto nova = textArg(args, "novaSenha");
        const auto confirmacao = textArg(args, "confirmarSenha");
        if (!nova || !confirmacao) co_return std::unexpected(invalidArgument(u"senha inválida"_s));
        QPointer<Application> self(this);
        const bool rulesMet = nova->size() >= 8 && nova->contains(QRegularExpression(u"[A-Z]"_s)) &&
                              nova->contains(QRegularExpression(u"[a-z]"_s)) &&
                              nova->contains(QRegularExpression(u"[0-9]"_s)) && !nova->isEmpty() &&
                              *nova == *confirmacao;
        if (!rulesMet) {
          notifier_->toast(platform::ToastKind::Error, u"Preencha corretamente todos os campos"_s);
          co_return QJsonObject{{u"success"_s, false}};
        }
        const QJsonObject body{{u"novaSenha"_s, *nova}, {u"confirmarSenha"_s, *confirmacao}};
        const auto result =
            co_await backend_->edgeFunctions().post(u"auth-force-change-password"_s, body);
        if (!self) co_return QJsonObject{{u"success"_s, false}};
        const bool success =
            result.ok() && result.data.toObject().value(QLatin1String("success")).toBool();
        if (!success) {
          QString text = result.ok()
                             ? result.data.toObject().value(QLatin1String("error")).toString()
                             : result.errorText();
          if (text.isEmpty()) text = u"Erro ao alterar senha"_s;
          notifier_->toast(platform::ToastKind::Error, text);
          co_return QJsonObject{{u"success"_s, false}};
        }
        notifier_->toast(platform::ToastKind::Success, u"Senha alterada com sucesso!"_s);
        mustChangePassword_ = false;
        publishSession();
        co_return QJsonObject{{u"success"_s, true}};
      });

  commands_.addSync(u"shell.route"_s, [this](const QJsonObject &args) -> CommandResult {
    const auto path = textArg(args, "path");
    if (!path) return std::unexpected(path.error());
    const bool moved = page_.path() != *path;
    page_.setPath(*path);
    if (moved) {
      tenant_->routeChanged();
      publishBranding();
    }
    const auto decision = guardRoute(
        *path,
        GuardState{login_->loading(), login_->profile().has_value(), login_->isAdminTenant()});
    return QJsonObject{{u"screen"_s, screenName(decision.screen)},
                       {u"replaceWith"_s,
                        decision.replaceWith ? QJsonValue(*decision.replaceWith) : QJsonValue()}};
  });

  commands_.add(u"shell.openExternal"_s, [this](QJsonObject args) -> QCoro::Task<CommandResult> {
    const auto url = textArg(args, "url");
    if (!url || url->isEmpty()) co_return std::unexpected(invalidArgument(u"url ausente"_s));
    co_return co_await openOutside(*url);
  });

  commands_.add(u"shell.navigate"_s, [this](QJsonObject args) -> QCoro::Task<CommandResult> {
    const auto url = textArg(args, "url");
    const auto current = textArg(args, "currentUrl");
    if (!url || !current) co_return std::unexpected(invalidArgument(u"url inválida"_s));
    const auto inside = inAppTarget(*url, QUrl(current->isEmpty() ? page_.url() : *current));
    if (inside) co_return QJsonObject{{u"inside"_s, true}, {u"path"_s, *inside}};
    co_await openOutside(*url);
    co_return QJsonObject{{u"inside"_s, false}};
  });

  commands_.addSync(u"theme.set"_s, [this](const QJsonObject &args) -> CommandResult {
    const auto choice = textArg(args, "tema");
    if (!choice || !(*choice == QLatin1String("light") || *choice == QLatin1String("dark") ||
                     *choice == QLatin1String("system"))) {
      return std::unexpected(invalidArgument(u"tema deve ser light, dark ou system"_s));
    }
    local_->setItem(kThemeKey, *choice);
    return QJsonValue();
  });
}

}  // namespace velatto::shell
