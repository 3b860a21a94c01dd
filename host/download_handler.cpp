#include "host/download_handler.h"

#include "host/download_naming.h"
#include "host/system_opener.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace velatto::host {

void installDownloadHandler(QWebEngineProfile *profile) {
  QObject::connect(
      profile, &QWebEngineProfile::downloadRequested, profile,
      [](QWebEngineDownloadRequest *download) {
        const auto destination =
            downloadDestination(download->downloadFileName(),
                                QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        if (destination) {
          const QFileInfo target(*destination);
          download->setDownloadDirectory(target.absolutePath());
          download->setDownloadFileName(target.fileName());
        }
        QObject::connect(
            download, &QWebEngineDownloadRequest::isFinishedChanged, download, [download] {
              if (download->state() != QWebEngineDownloadRequest::DownloadCompleted) {
                return;
              }
              SystemOpener::openFile(
                  QDir(download->downloadDirectory()).filePath(download->downloadFileName()));
            });
        download->accept();
      });
}

}  // namespace velatto::host
