/*
 * Holds back the closing of one window. While the question callback returns a dialog, each close
 * is refused and the dialog is published as a leaveRequest event. The page answers through
 * app.closeWindow, whose semSalvar flag decides whether the next close goes through.
 */
#include "host/close_guard.h"

#include <QCloseEvent>
#include <QWidget>

namespace velatto::host {

CloseGuard::CloseGuard(QWidget &window, platform::CommandRegistry &registry,
                       std::function<std::optional<QJsonObject>()> question, QObject *parent)
    : QObject(parent), window_(window), registry_(registry), question_(std::move(question)) {
  window_.installEventFilter(this);
  registry_.addSync(QStringLiteral("app.closeWindow"),
                    [this](const QJsonObject &args) -> platform::CommandResult {
                      if (!args.value(QStringLiteral("semSalvar")).isBool()) {
                        return std::unexpected(
                            platform::invalidArgument(QStringLiteral("semSalvar obrigatório")));
                      }
                      // leaving_ is set before close() so the filter lets this close pass; with
                      // false, the filter asks the question again.
                      leaving_ = args.value(QStringLiteral("semSalvar")).toBool();
                      window_.close();
                      return QJsonValue();
                    });
}

bool CloseGuard::eventFilter(QObject *watched, QEvent *event) {
  // Once leaving_ is true it never resets, so later closes of the window are not questioned.
  if (watched != &window_ || event->type() != QEvent::Close || leaving_) return false;
  const auto dialog = question_ ? question_() : std::nullopt;
  if (!dialog) return false;
  event->ignore();
  registry_.publish(QStringLiteral("leaveRequest"), *dialog);
  return true;
}

}  // namespace velatto::host
