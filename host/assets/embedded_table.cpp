#include "host/assets/asset_table.h"

namespace velatto::assets {

// Built from the generated rows; kept apart from the lookup code so tests can use their own tables.
const AssetTable &AssetTable::embedded() {
  static const AssetTable table = [] {
    std::vector<Asset> assets;
    const auto *blob = reinterpret_cast<const char *>(embeddedAssetBlob());
    for (const auto &row : embeddedAssetRows()) {
      Asset asset;
      asset.path = QString::fromUtf8(row.path);
      asset.compressed = QByteArray::fromRawData(blob + row.offset, row.size);
      for (const char *hash : row.scriptHashes) asset.scriptHashes << QString::fromLatin1(hash);
      assets.push_back(std::move(asset));
    }
    return AssetTable(std::move(assets));
  }();
  return table;
}

}  // namespace velatto::assets
