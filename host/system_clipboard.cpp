#include "host/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velatto::host {

bool SystemClipboard::setText(const QString &text) {
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setText(text);
  // A platform without a clipboard drops the text silently: read it back.
  return clipboard->text() == text;
}

}  // namespace velatto::host
