/*
 * Routes every download of the web profile to a computed destination, opens it with the system
 * once it completes, and finds the user's downloads folder. The profile's downloadRequested
 * handler renames the request, attaches a finish watcher to it and then accepts it.
 */
#include "host/download_handler.h"

#include "app/platform/download_folder.h"
#include "host/system_opener.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace velatto::host {

QString userDownloadsFolder() {
  const QString fromEnvironment = qEnvironmentVariable("XDG_DOWNLOAD_DIR");
  // A relative or empty XDG_DOWNLOAD_DIR is ignored, and Qt's writable downloads location is used
  // instead.
  if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment)) return fromEnvironment;
  return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

void installDownloadHandler(QWebEngineProfile *profile) {
  QObject::connect(
      profile, &QWebEngineProfile::downloadRequested, profile,
      [](QWebEngineDownloadRequest *download) {
        const auto destination =
            platform::downloadDestination(download->downloadFileName(), userDownloadsFolder());
        // With no destination, the directory and file name already proposed by the request are
        // kept.
        if (destination) {
          const QFileInfo target(*destination);
          download->setDownloadDirectory(target.absolutePath());
          download->setDownloadFileName(target.fileName());
        }
        QObject::connect(
            download, &QWebEngineDownloadRequest::isFinishedChanged, download, [download] {
              // isFinishedChanged also fires for cancelled or interrupted downloads; only a
              // completed one is opened.
              if (download->state() != QWebEngineDownloadRequest::DownloadCompleted) {
                return;
              }
              SystemOpener::openFile(
                  QDir(download->downloadDirectory()).filePath(download->downloadFileName()));
            });
        // Accepting comes last, so the directory and name set above are the ones the download
        // uses.
        download->accept();
      });
}

}  // namespace velatto::host
