#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace velatto::platform {

// "name (n).ext": the first name not yet taken in `folder`, counting n = 1, 2, 3, ...
QString freeFileName(const QString &folder, const QString &fileName);

// Where a download goes: Downloads/Velatto (created with parents) under a free name. Nothing when
// the file name or the Downloads folder is unknown, or the folder cannot be made: the web view's
// own proposal then stands.
std::optional<QString> downloadDestination(const QString &fileName, const QString &downloadsFolder);

// Files the core produces itself (the ticket voucher) and hands to the operator as downloads.
class FileDownloads {
 public:
  virtual ~FileDownloads() = default;
  // Writes `bytes` as a new download named `fileName` (a taken name gets its number); answers
  // the path written or the reason it could not be.
  virtual std::expected<QString, QString> save(const QString &fileName,
                                               const QByteArray &bytes) = 0;
};

// Downloads kept in the Velatto subfolder of a downloads folder, under the same naming rule as
// the web view's downloads. `opened` hears of every file written (the host opens it).
class DownloadFolder final : public FileDownloads {
 public:
  explicit DownloadFolder(QString downloadsFolder,
                          std::function<void(const QString &)> opened = {});

  std::expected<QString, QString> save(const QString &fileName, const QByteArray &bytes) override;

 private:
  QString folder_;
  std::function<void(const QString &)> opened_;
};

}  // namespace velatto::platform
