#pragma once

class QWebEngineProfile;

namespace velatto::host {

// Saves page downloads into Downloads/Velatto under a free name and opens each finished file with
// the system's default application. Failures are ignored.
void installDownloadHandler(QWebEngineProfile *profile);

}  // namespace velatto::host
