/*
 * Looks up and unpacks the embedded UI files. The table keeps its assets sorted by path so find
 * can binary-search them. resolve maps a request path to a stored one, with fallbacks that end at
 * index.html. brotliDecompress streams the stored bytes back out, and mimeTypeFor names the
 * content type by extension.
 */
#include "host/assets/asset_table.h"

#include <brotli/decode.h>

#include <QHash>
#include <QUrl>

#include <algorithm>

namespace velatto::assets {

AssetTable::AssetTable(std::vector<Asset> assets) : assets_(std::move(assets)) {
  // find's lower_bound depends on this order; if two assets share a path, find returns whichever
  // of them sorts first.
  std::ranges::sort(assets_, {}, &Asset::path);
}

const Asset *AssetTable::find(const QString &path) const {
  const auto it = std::ranges::lower_bound(assets_, path, {}, &Asset::path);
  if (it == assets_.end() || it->path != path) return nullptr;
  return &*it;
}

const Asset *AssetTable::resolve(const QString &requestPath) const {
  QString path = QUrl::fromPercentEncoding(requestPath.toUtf8());
  // For example, "/docs/" becomes "/docs" and then "docs", and is tried as "docs", "docs.html",
  // "docs/index.html" and finally "index.html". A request for "/" becomes empty and maps straight
  // to "index.html".
  if (path.endsWith(u'/')) path.chop(1);
  if (path.isEmpty()) {
    path = QStringLiteral("index.html");
  } else if (path.startsWith(u'/')) {
    path.remove(0, 1);
  }
  for (const QString &candidate :
       {path, path + QStringLiteral(".html"), path + QStringLiteral("/index.html"),
        QStringLiteral("index.html")}) {
    // Since "index.html" is the last candidate, resolve returns null only when the table has no
    // index.html.
    if (const Asset *asset = find(candidate)) return asset;
  }
  return nullptr;
}

std::optional<QByteArray> brotliDecompress(const QByteArray &compressed) {
  BrotliDecoderState *state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  QByteArray out;
  size_t availableIn = static_cast<size_t>(compressed.size());
  const auto *nextIn = reinterpret_cast<const uint8_t *>(compressed.constData());
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Each pass decodes into a 64 KiB stack chunk and appends what it filled; the loop repeats only
  // while the decoder reports it ran out of output room. A truncated stream ends in another state
  // and yields nullopt.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t chunk[64 * 1024];
    size_t availableOut = sizeof chunk;
    uint8_t *nextOut = chunk;
    result = BrotliDecoderDecompressStream(state, &availableIn, &nextIn, &availableOut, &nextOut,
                                           nullptr);
    out.append(reinterpret_cast<const char *>(chunk),
               static_cast<qsizetype>(sizeof chunk - availableOut));
  }
  // The decoder is destroyed before the result is checked, so it is freed on both the success and
  // the failure path.
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

QByteArray mimeTypeFor(const QString &path) {
  static const QHash<QString, QByteArray> types = {
      {QStringLiteral("html"), "text/html"},        {QStringLiteral("js"), "text/javascript"},
      {QStringLiteral("mjs"), "text/javascript"},   {QStringLiteral("css"), "text/css"},
      {QStringLiteral("json"), "application/json"}, {QStringLiteral("txt"), "text/plain"},
      {QStringLiteral("svg"), "image/svg+xml"},     {QStringLiteral("png"), "image/png"},
      {QStringLiteral("jpg"), "image/jpeg"},        {QStringLiteral("jpeg"), "image/jpeg"},
      {QStringLiteral("webp"), "image/webp"},       {QStringLiteral("ico"), "image/x-icon"},
      {QStringLiteral("woff"), "font/woff"},        {QStringLiteral("woff2"), "font/woff2"},
      {QStringLiteral("wasm"), "application/wasm"}, {QStringLiteral("lottie"), "application/zip"},
  };
  const auto dot = path.lastIndexOf(u'.');
  if (dot < 0) return {};
  // Extensions match without regard to case: "Logo.PNG" gives "image/png". A name without a dot,
  // or with an unlisted extension, gives empty bytes.
  return types.value(path.mid(dot + 1).toLower());
}

}  // namespace velatto::assets
