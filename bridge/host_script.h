#pragma once

#include <QByteArray>

namespace velatto::bridge {

// The script the host injects into the entry document before the page's own scripts: Qt's web
// channel client plus the small wrapper that puts the `velatto` object on `window`.
const QByteArray &hostScript();

}  // namespace velatto::bridge
