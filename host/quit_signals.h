#pragma once

#include <QObject>

namespace velatto::host {

// Ends the event loop on SIGTERM, SIGINT and SIGHUP (a session logging out, Ctrl+C, a test
// stopping the program), so the window state is saved as on a normal close.
void quitOnTerminationSignals(QObject *context);

}  // namespace velatto::host
