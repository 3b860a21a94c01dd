#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

namespace velatto::assets {

// A row of the generated table: where one file's compressed bytes sit in the blob.
struct EmbeddedAsset {
  const char *path;
  qsizetype offset;
  qsizetype size;
  std::initializer_list<const char *> scriptHashes;
};

// Defined by the generated source.
const std::vector<EmbeddedAsset> &embeddedAssetRows();
const unsigned char *embeddedAssetBlob();

struct Asset {
  QString path;  // without the leading "/"
  QByteArray compressed;
  QStringList scriptHashes;
};

// The UI compiled into the executable, looked up by request path.
class AssetTable {
 public:
  explicit AssetTable(std::vector<Asset> assets);
  static const AssetTable &embedded();

  // Percent-decodes, drops one trailing "/", and tries path, path + ".html", path + "/index.html"
  // and finally "index.html", so every client-side route gets the entry document.
  [[nodiscard]] const Asset *resolve(const QString &requestPath) const;
  [[nodiscard]] const Asset *find(const QString &path) const;
  [[nodiscard]] qsizetype size() const { return static_cast<qsizetype>(assets_.size()); }

 private:
  std::vector<Asset> assets_;  // sorted by path
};

std::optional<QByteArray> brotliDecompress(const QByteArray &compressed);

// MIME type by extension; empty when unknown (the web view then sniffs the content).
QByteArray mimeTypeFor(const QString &path);

}  // namespace velatto::assets
