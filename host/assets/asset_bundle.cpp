/*
 * Packs a UI build folder for embedding. Each file under it is read and Brotli-compressed at
 * maximum quality. Each .html file is also scanned for inline scripts, whose SHA-256 sources the
 * content policy later admits. An unreadable or uncompressible file stops the whole bundle, and
 * the error message names it.
 */
#include "host/assets/asset_bundle.h"

#include <brotli/encode.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace velatto::assets {

QByteArray brotliCompress(const QByteArray &data) {
  // The buffer is sized to the encoder's upper bound for this input, then trimmed to the bytes
  // actually written.
  size_t size = BrotliEncoderMaxCompressedSize(static_cast<size_t>(data.size()));
  if (size == 0) size = 64;  // empty input still needs a few bytes
  QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
  const bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                                        BROTLI_MODE_GENERIC, static_cast<size_t>(data.size()),
                                        reinterpret_cast<const uint8_t *>(data.constData()), &size,
                                        reinterpret_cast<uint8_t *>(out.data()));
  if (!ok) return {};
  out.resize(static_cast<qsizetype>(size));
  return out;
}

QStringList inlineScriptHashes(const QByteArray &html) {
  static const QRegularExpression script(
      QStringLiteral(R"(<script\b([^>]*)>(.*?)</script\s*>)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression srcAttribute(QStringLiteral(R"((^|\s)src\s*=)"),
                                               QRegularExpression::CaseInsensitiveOption);
  QStringList hashes;
  const QString text = QString::fromUtf8(html);
  for (auto it = script.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    // Scripts with a src attribute carry no inline text to hash; the (^|\s) anchor keeps
    // attributes such as data-src from counting as src.
    if (srcAttribute.match(match.captured(1)).hasMatch()) continue;
    // The digest covers the captured text exactly, whitespace included, re-encoded as UTF-8, so
    // one changed space gives a different source.
    const auto digest =
        QCryptographicHash::hash(match.captured(2).toUtf8(), QCryptographicHash::Sha256);
    hashes << QStringLiteral("'sha256-") + QString::fromLatin1(digest.toBase64()) +
                  QStringLiteral("'");
  }
  return hashes;
}

std::expected<std::vector<BundledFile>, QString> bundleDirectory(const QString &directory) {
  const QDir root(directory);
  if (!root.exists()) return std::unexpected(QStringLiteral("no such folder: ") + directory);
  std::vector<BundledFile> files;
  for (QDirIterator it(directory, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString absolute = it.next();
    QFile file(absolute);
    if (!file.open(QIODevice::ReadOnly)) {
      return std::unexpected(QStringLiteral("cannot read ") + absolute);
    }
    const QByteArray content = file.readAll();
    BundledFile bundled;
    // Paths come out "/"-separated and relative to the root, such as "assets/app.js".
    bundled.path = root.relativeFilePath(absolute);
    bundled.compressed = brotliCompress(content);
    // brotliCompress returns empty bytes when it fails, so an empty result is an error only for a
    // file that had content.
    if (bundled.compressed.isEmpty() && !content.isEmpty()) {
      return std::unexpected(QStringLiteral("cannot compress ") + absolute);
    }
    if (bundled.path.endsWith(QStringLiteral(".html")))
      bundled.scriptHashes = inlineScriptHashes(content);
    files.push_back(std::move(bundled));
  }
  std::ranges::sort(files, {}, &BundledFile::path);
  return files;
}

}  // namespace velatto::assets
