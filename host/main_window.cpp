/*
 * Builds the main window around one web view whose page gets the profile and web channel, and
 * shows the window on its first finished load.
 */
#include "host/main_window.h"

#include "host/app_page.h"
#include "host/brazilian_locale.h"

#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace velatto::host {

MainWindow::MainWindow(QWebEngineProfile *profile, QWebChannel *channel, QWidget *parent)
    : QWidget(parent), view_(new QWebEngineView(this)) {
  setObjectName(QStringLiteral("principal"));
  setWindowTitle(QStringLiteral("Velatto"));
  // The size given before maximizing is the one the window takes when it is restored from
  // maximized.
  resize(1366, 768);
  setMinimumSize(1100, 680);
  setWindowState(Qt::WindowMaximized);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  auto *page = new AppPage(profile, channel, view_);
  translateWebActions(*page);
  view_->setPage(page);

  // The page's window.close() closes the window the same way the title bar does.
  connect(page, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);

  // Never visible before the entry document has loaded.
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
    // Runs on every load; only the first one emits firstLoadFinished, which loadedOnce_ guards.
    if (!isVisible()) show();
    if (!loadedOnce_) {
      loadedOnce_ = true;
      emit firstLoadFinished();
    }
  });
}

void MainWindow::bringForward() {
  // Clears only the minimized bit, so a maximized window comes back maximized.
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

}  // namespace velatto::host
