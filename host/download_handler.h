#pragma once

#include <QString>

class QWebEngineProfile;

namespace velatto::host {

// The user's downloads folder: XDG_DOWNLOAD_DIR when it names one, else the system's.
QString userDownloadsFolder();

// Saves page downloads into Downloads/Velatto under a free name and opens each finished file with
// the system's default application. Failures are ignored.
void installDownloadHandler(QWebEngineProfile *profile);

}  // namespace velatto::host
