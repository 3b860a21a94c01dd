#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>
#include <vector>

namespace velatto::assets {

// One file of the UI build, as it goes into the executable.
struct BundledFile {
  QString path;              // relative to the UI build folder, "/"-separated, e.g. "assets/app.js"
  QByteArray compressed;     // Brotli
  QStringList scriptHashes;  // HTML only: "'sha256-…'" of each inline script, in document order
};

// Reads every file under `directory`, compresses it and hashes the inline scripts of HTML
// documents. Files come back sorted by path so the build output is reproducible.
std::expected<std::vector<BundledFile>, QString> bundleDirectory(const QString &directory);

// The policy source of each inline <script> (one without a src attribute) in an HTML document.
QStringList inlineScriptHashes(const QByteArray &html);

QByteArray brotliCompress(const QByteArray &data);

}  // namespace velatto::assets
