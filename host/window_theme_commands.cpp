#include "host/window_theme_commands.h"

#include <QFile>

// The window theme command: the page reports the colours of its top frame and the host's frame
// follows them.
//
// clang-format off
// | command            | arguments                                             | answer
// |--------------------|-------------------------------------------------------|----------------------
// | aplicar_tema_janela| {escuro: bool, fundo: [r, g, b], texto: [r, g, b]}    | null; {code, message}
// |                    |   each colour three integers 0-255                    |   on a refusal
// clang-format on
//
// Errors: "argumento_invalido" for malformed arguments (nothing is applied), "janela" when the
// main window or its native handle is missing, or when the small icon could not be built (the
// frame keeps its previous icon).

namespace velatto::host {

namespace {

// With VELATTO_FRAME_LOG set, each applied theme is appended to that file (tests read it).
void recordApplied(const WindowTheme &theme) {
  const QString path = qEnvironmentVariable("VELATTO_FRAME_LOG");
  if (path.isEmpty()) return;
  QFile log(path);
  if (!log.open(QIODevice::Append | QIODevice::Text)) return;
  const QString line =
      QStringLiteral("escuro=%1 fundo=%2 texto=%3 icone=%4\n")
          .arg(theme.escuro ? 1 : 0)
          .arg(theme.fundo.name(), theme.texto.name(),
               theme.escuro ? QStringLiteral("branco") : QStringLiteral("colorido"));
  log.write(line.toUtf8());
}

}  // namespace

void registerWindowThemeCommand(platform::CommandRegistry &registry,
                                std::function<WindowFrame *()> frame, WindowThemeApplier &applier) {
  registry.addSync(
      QStringLiteral("aplicar_tema_janela"),
      [frame = std::move(frame), &applier](const QJsonObject &args) -> platform::CommandResult {
        WindowFrame *target = frame ? frame() : nullptr;
        if (!target) {
          return std::unexpected(platform::CommandError{
              QStringLiteral("janela"), QStringLiteral("current webview is not a WebviewWindow")});
        }
        const auto theme = readWindowTheme(args);
        if (!theme) return std::unexpected(platform::invalidArgument(theme.error()));
        if (const auto error = applier.apply(*target, *theme)) {
          return std::unexpected(platform::CommandError{QStringLiteral("janela"), *error});
        }
        recordApplied(*theme);
        return QJsonValue();
      });
}

}  // namespace velatto::host
