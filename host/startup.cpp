/*
 * Assembles and runs the whole host: it reads the build configuration, creates the application,
 * claims the single instance, and builds the web profile, the core, the bridge, the window and its
 * helpers before running the event loop. Every object lives on run's stack, so all of them stay
 * alive until exec returns and are destroyed in reverse order after it. The core's relaunch port
 * only sets a flag and quits; the restart is started after the loop ends.
 */
#include "host/startup.h"

#include "app/platform/clock.h"
#include "app/platform/command_registry.h"
#include "app/platform/download_folder.h"
#include "app/platform/runtime_config.h"
#include "app/sales/documents/pdf/pdf_renderer.h"
#include "app/sales/draft/leave_guard.h"
#include "app/shell/application.h"
#include "bridge/bridge.h"
#include "host/asset_scheme_handler.h"
#include "host/assets/asset_table.h"
#include "host/brazilian_locale.h"
#include "host/close_guard.h"
#include "host/download_handler.h"
#include "host/host_commands.h"
#include "host/main_window.h"
#include "host/navigation_policy.h"
#include "host/quit_signals.h"
#include "host/single_instance.h"
#include "host/system_clipboard.h"
#include "host/system_opener.h"
#include "host/webview_cookie_writer.h"
#include "host/widget_tracked_window.h"
#include "host/widget_window_frame.h"
#include "host/window_state_tracker.h"
#include "host/window_theme_commands.h"
#include "velatto_build_config.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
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
  // Failure is either the worker not finishing within 10 seconds or an identifier that did not
  // arrive; both become ConfigWorker errors.
  if (!worker->wait(10'000) || config.identifier.isEmpty()) {
    return std::unexpected(StartupError{StartupError::Kind::ConfigWorker, {}});
  }
  return config;
}

std::optional<QPixmap> largeIconFromAssets() {
  const auto *asset = assets::AssetTable::embedded().find(QStringLiteral("icone-app-desktop.png"));
  if (!asset) return std::nullopt;
  // The embedded asset is Brotli-compressed; a missing asset, a failed decompression or bytes that
  // are not a PNG all give nothing.
  const auto png = assets::brotliDecompress(asset->compressed);
  QPixmap icon;
  if (!png || !icon.loadFromData(*png, "PNG")) return std::nullopt;
  return icon;
}

QByteArray resourceBytes(const QString &path) {
  QFile file(path);
  // A resource that cannot be opened yields an empty array rather than an error.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts the program again once this process has gone (and with it the single-instance lock),
// with the same arguments: after an update the installed executable is the new version. The
// helper first closes every descriptor it inherited beyond the standard three: the web engine's
// sockets (its debugging port among them) must not outlive this process.
void relaunchAfterExit(const QString &program, const QStringList &arguments) {
  // In the script, $$ is the shell's own pid, $0 receives this process's pid and "$@" the program
  // followed by its arguments; kill -0 polls every 0.1 s until that pid has gone.
  QStringList shellArguments{
      QStringLiteral("-c"),
      QStringLiteral("for fd in /proc/$$/fd/*; do fd=${fd##*/}; "
                     "[ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\" 2>/dev/null; done; "
                     "while kill -0 \"$0\" 2>/dev/null; do sleep 0.1; done; exec \"$@\""),
      QString::number(QCoreApplication::applicationPid()), program};
  shellArguments.append(arguments);
  QProcess::startDetached(QStringLiteral("/bin/bash"), shellArguments);
}

// Hooks for the benchmark and for ./run on a machine without a display.
void installDiagnosticHooks(MainWindow &window) {
  QObject::connect(&window, &MainWindow::firstLoadFinished, &window, [&window] {
    // VELATTO_REPORT_LOAD only needs to be set; "loaded" is flushed at once so a reader of the
    // pipe sees it.
    if (qEnvironmentVariableIsSet("VELATTO_REPORT_LOAD")) {
      std::fputs("loaded\n", stdout);
      std::fflush(stdout);
    }
    const QString screenshot = qEnvironmentVariable("VELATTO_SCREENSHOT");
    if (!screenshot.isEmpty()) {
      // The window is grabbed two seconds after the first load and saved as PNG to the given path.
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
  // The package's velatto.desktop: window systems match the window to its entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("velatto"));
  useBrazilianPortuguese(app);

  SingleInstance instance;
  // The claim comes before any profile or window exists, so a second copy only forwards its
  // arguments and returns exit code 0.
  switch (instance.claim(QDir::currentPath(), QApplication::arguments())) {
    case SingleInstance::Role::Secondary:
      return 0;
    case SingleInstance::Role::Failed:
      return std::unexpected(
          StartupError{{}, QStringLiteral("não foi possível garantir uma única instância")});
    case SingleInstance::Role::Primary:
      break;
  }

  const QString program = QCoreApplication::applicationFilePath();
  // The program path is kept apart, so the first argument, the executable, is dropped here.
  const QStringList programArguments = QCoreApplication::arguments().mid(1);
  bool relaunch = false;
  quitOnTerminationSignals(&app);

  platform::CommandRegistry commands;
  SystemClipboard clipboard;
  registerHostCommands(commands, clipboard);

  QWebEngineProfile profile(QStringLiteral("velatto"));
  // AppDataLocation includes the application name set above, so the data folder depends on that
  // earlier call.
  const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  profile.setPersistentStoragePath(dataFolder + QStringLiteral("/webview"));
  profile.setCachePath(dataFolder + QStringLiteral("/webview-cache"));
  installDownloadHandler(&profile);
  useBrazilianPortuguese(profile);
  documents::PdfRenderer documentRenderer;
  platform::DownloadFolder downloads(userDownloadsFolder(),
                                     [](const QString &path) { SystemOpener::openFile(path); });

  WebViewCookieWriter cookies(profile.cookieStore());
  auto runtimeConfig = platform::RuntimeConfig::fromBuildAndEnvironment();
  // The core gets the same user agent the web view sends.
  runtimeConfig.userAgent = profile.httpUserAgent();
  auto core = shell::Application::create(shell::HostPorts{.commands = commands,
                                                          .cookies = cookies,
                                                          .clock = platform::systemClock(),
                                                          .config = runtimeConfig,
                                                          .relaunch =
                                                              [&relaunch] {
                                                                // The core asks for a restart this way: the flag is
                                                                // read after exec returns, when relaunchAfterExit
                                                                // starts the helper.
                                                                relaunch = true;
                                                                QCoreApplication::quit();
                                                              },
                                                          .clipboard = &clipboard,
                                                          .documentRenderer = &documentRenderer,
                                                          .downloads = &downloads});
  // A core that cannot be created becomes a setup error carrying its reason.
  if (!core) return std::unexpected(StartupError{{}, core.error()});
  shell::Application &application = **core;

  // The handler receives a function, not a value, so it reads the core's theme choice whenever it
  // calls it.
  AssetSchemeHandler schemeHandler(assets::AssetTable::embedded(),
                                   [&application] { return application.themeChoice(); });
  profile.installUrlSchemeHandler(kAppScheme, &schemeHandler);

  bridge::Bridge bridge(commands);
  QWebChannel channel;
  channel.registerObject(QStringLiteral("velatto"), &bridge);

  MainWindow window(&profile, &channel);
  // The QPointer makes the check fail once the view is gone; otherwise only a page whose current
  // address is our own origin may call the bridge.
  bridge.setCallerCheck([view = QPointer<QWebEngineView>(window.view())] {
    return view && bridgeAllowedFor(view->page()->url());
  });
  const auto largeIcon = largeIconFromAssets();
  if (!largeIcon) {
    // Without the window icon the program does not start.
    return std::unexpected(StartupError{{}, QStringLiteral("ícone da janela indisponível")});
  }
  WidgetWindowFrame frame(window, *largeIcon);
  WindowThemeApplier themeApplier(
      resourceBytes(QStringLiteral(":/velatto/janela/glifo-branco.png")),
      resourceBytes(QStringLiteral(":/velatto/janela/glifo-colorido.png")));
  QPointer<MainWindow> mainWindow(&window);
  // The frame is handed out only while the main window still exists, else null.
  registerWindowThemeCommand(
      commands, [mainWindow, &frame]() -> WindowFrame * { return mainWindow ? &frame : nullptr; },
      themeApplier);

  // The window reopens where it was left; the file is written when the program ends.
  WindowStateTracker windowState(windowStatePath());
  WidgetTrackedWindow trackedWindow(window, QStringLiteral("principal"), windowState);
  // winId makes Qt create the native window, so it exists before the tracker starts following it.
  window.winId();
  windowState.track(QStringLiteral("principal"), trackedWindow);
  // Saving on aboutToQuit covers both a closed window and a quit caused by a termination signal.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                   [&windowState] { windowState.save(); });
  QObject::connect(&instance, &SingleInstance::secondInstance, &window,
                   [&window](const QString &workingDirectory, const QStringList &arguments) {
                     // Logs where the second copy was started and with what arguments, then raises
                     // this window.
                     std::fprintf(stderr, "velatto: second instance from %s %s\n",
                                  qPrintable(workingDirectory), qPrintable(arguments.join(u' ')));
                     window.bringForward();
                   });
  installDiagnosticHooks(window);
  CloseGuard closeGuard(window, commands, [&application]() -> std::optional<QJsonObject> {
    // No dialog is needed when the counter screen's leave guard is inactive, so the window closes
    // directly.
    if (!application.counter().screen().leaveGuardActive()) return std::nullopt;
    return sales::leave_guard::dialogJson();
  });

  // The core starts before the entry page loads.
  application.start();
  window.view()->load(appOrigin());
  const int code = QApplication::exec();
  // The helper is started only after the loop has ended, and it waits for this process to exit
  // before running the program again.
  if (relaunch) relaunchAfterExit(program, programArguments);
  return code;
}

}  // namespace velatto::host
