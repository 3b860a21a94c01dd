#include "host/startup.h"

#include "app/platform/clock.h"
#include "app/platform/command_registry.h"
#include "app/platform/runtime_config.h"
#include "app/sales/draft/leave_guard.h"
#include "app/shell/application.h"
#include "bridge/bridge.h"
#include "host/asset_scheme_handler.h"
#include "host/assets/asset_table.h"
#include "host/close_guard.h"
#include "host/download_handler.h"
#include "host/host_commands.h"
#include "host/main_window.h"
#include "host/single_instance.h"
#include "host/system_clipboard.h"
#include "host/webview_cookie_writer.h"
#include "velatto_build_config.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>

namespace velatto::host {

namespace {

struct StartupConfig {
  QString identifier;
  QString productName;
};

// The configuration is assembled on a short-lived worker with a generous stack, as the release
// build of the host has always done; a machine that cannot give it one cannot run the host.
std::expected<StartupConfig, StartupError> loadConfig() {
  StartupConfig config;
  std::unique_ptr<QThread> worker(QThread::create([&config] {
    config.identifier = QString::fromUtf8(build::kIdentifier);
    config.productName = QString::fromUtf8(build::kProductName);
  }));
  worker->setStackSize(8 * 1024 * 1024);
  worker->start();
  if (!worker->wait(10'000) || config.identifier.isEmpty()) {
    return std::unexpected(StartupError{StartupError::Kind::ConfigWorker, {}});
  }
  return config;
}

bool setWindowIconFromAssets(QWidget &window) {
  const auto *asset = assets::AssetTable::embedded().find(QStringLiteral("icone-app-desktop.png"));
  if (!asset) return false;
  const auto png = assets::brotliDecompress(asset->compressed);
  QPixmap icon;
  if (!png || !icon.loadFromData(*png, "PNG")) return false;
  window.setWindowIcon(icon);
  return true;
}

// Hooks for the benchmark and for ./run on a machine without a display.
void installDiagnosticHooks(MainWindow &window) {
  QObject::connect(&window, &MainWindow::firstLoadFinished, &window, [&window] {
    if (qEnvironmentVariableIsSet("VELATTO_REPORT_LOAD")) {
      std::fputs("loaded\n", stdout);
      std::fflush(stdout);
    }
    const QString screenshot = qEnvironmentVariable("VELATTO_SCREENSHOT");
    if (!screenshot.isEmpty()) {
      QTimer::singleShot(2000, &window,
                         [&window, screenshot] { window.grab().save(screenshot, "PNG"); });
    }
  });
}

}  // namespace

std::expected<int, StartupError> run(int argc, char **argv) {
  const auto config = loadConfig();
  if (!config) return std::unexpected(config.error());

  registerAppScheme();
  QApplication app(argc, argv);
  QApplication::setApplicationName(config->identifier);
  QApplication::setApplicationDisplayName(config->productName);

  SingleInstance instance;
  switch (instance.claim(QDir::currentPath(), QApplication::arguments())) {
    case SingleInstance::Role::Secondary:
      return 0;
    case SingleInstance::Role::Failed:
      return std::unexpected(
          StartupError{{}, QStringLiteral("não foi possível garantir uma única instância")});
    case SingleInstance::Role::Primary:
      break;
  }

  platform::CommandRegistry commands;
  SystemClipboard clipboard;
  registerHostCommands(commands, clipboard);

  QWebEngineProfile profile(QStringLiteral("velatto"));
  const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  profile.setPersistentStoragePath(dataFolder + QStringLiteral("/webview"));
  profile.setCachePath(dataFolder + QStringLiteral("/webview-cache"));
  installDownloadHandler(&profile);

  WebViewCookieWriter cookies(profile.cookieStore());
  auto runtimeConfig = platform::RuntimeConfig::fromBuildAndEnvironment();
  runtimeConfig.userAgent = profile.httpUserAgent();
  auto core = shell::Application::create(shell::HostPorts{.commands = commands,
                                                          .cookies = cookies,
                                                          .clock = platform::systemClock(),
                                                          .config = runtimeConfig,
                                                          .clipboard = &clipboard});
  if (!core) return std::unexpected(StartupError{{}, core.error()});
  shell::Application &application = **core;

  AssetSchemeHandler schemeHandler(assets::AssetTable::embedded(),
                                   [&application] { return application.themeChoice(); });
  profile.installUrlSchemeHandler(kAppScheme, &schemeHandler);

  bridge::Bridge bridge(commands);
  QWebChannel channel;
  channel.registerObject(QStringLiteral("velatto"), &bridge);

  MainWindow window(&profile, &channel);
  if (!setWindowIconFromAssets(window)) {
    return std::unexpected(StartupError{{}, QStringLiteral("ícone da janela indisponível")});
  }
  QObject::connect(&instance, &SingleInstance::secondInstance, &window,
                   [&window](const QString &workingDirectory, const QStringList &arguments) {
                     std::fprintf(stderr, "velatto: second instance from %s %s\n",
                                  qPrintable(workingDirectory), qPrintable(arguments.join(u' ')));
                     window.bringForward();
                   });
  installDiagnosticHooks(window);
  CloseGuard closeGuard(window, commands, [&application]() -> std::optional<QJsonObject> {
    if (!application.counter().screen().leaveGuardActive()) return std::nullopt;
    return sales::leave_guard::dialogJson();
  });

  application.start();
  window.view()->load(appOrigin());
  return QApplication::exec();
}

}  // namespace velatto::host
