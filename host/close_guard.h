#pragma once

#include "app/platform/command_registry.h"

#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace velatto::host {

// Asks before the window closes while the core says work would be lost: the close is held and
// the page shows the question (`leaveRequest` with its texts). `app.closeWindow` closes the window
// as its title bar does ({semSalvar: false}, asked) or without asking ({semSalvar: true}).
class CloseGuard : public QObject {
  Q_OBJECT

 public:
  // `question` answers the dialog to show, or none when the window may close.
  CloseGuard(QWidget &window, platform::CommandRegistry &registry,
             std::function<std::optional<QJsonObject>()> question, QObject *parent = nullptr);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QWidget &window_;
  platform::CommandRegistry &registry_;
  std::function<std::optional<QJsonObject>()> question_;
  bool leaving_ = false;
};

}  // namespace velatto::host
