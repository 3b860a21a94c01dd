/*
 * Tests AssetTable::resolve, which maps request paths to bundled files and falls back to
 * index.html for unmatched routes. It also covers mimeTypeFor's extension lookup and
 * bundleDirectory, which Brotli-compresses each file and collects the hashes of inline scripts.
 * fixtureTable builds a table from paths only, and it can leave out the entry document.
 */
#include "host/assets/asset_table.h"
#include "host/assets/asset_bundle.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using velatto::assets::Asset;
using velatto::assets::AssetTable;

namespace {

// With withIndex false, index.html is left out, so the fallback has nothing to return.
AssetTable fixtureTable(bool withIndex = true) {
  std::vector<Asset> assets;
  for (const char *path : {"assets/app.js", "pagamento-em-grupo.html", "docs/index.html",
                           "espaço.txt", "logo_colorida_svg.svg"}) {
    // Only the path takes part in lookup; the other two Asset fields stay empty.
    assets.push_back({QString::fromUtf8(path), {}, {}});
  }
  if (withIndex) assets.push_back({QStringLiteral("index.html"), {}, {}});
  return AssetTable(std::move(assets));
}

}  // namespace

TEST(AssetLookup, ResolvesRequestPathsByTheFallbackOrder) {
  const auto table = fixtureTable();
  const struct {
    const char *request;
    const char *expected;
  } cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/app.js", "assets/app.js"},
      {"/assets/app.js/", "assets/app.js"},  // one trailing "/" dropped
      {"/painel/vendas", "index.html"},      // client-side route
      {"/painel/vendas/", "index.html"},
      {"/assets/chunk-missing.js", "index.html"},  // unknown script: entry document
      {"/pagamento-em-grupo", "pagamento-em-grupo.html"},
      {"/docs", "docs/index.html"},
      {"/espa%C3%A7o.txt", "espaço.txt"},  // percent-decoded
      {"/logo_colorida_svg.svg", "logo_colorida_svg.svg"},
  };
  // The cases cover an exact path after the leading slash and one trailing slash are removed,
  // percent-decoding, adding ".html", adding "/index.html", and finally index.html for any other
  // path.
  for (const auto &c : cases) {
    const Asset *asset = table.resolve(QString::fromUtf8(c.request));
    ASSERT_NE(asset, nullptr) << c.request;
    EXPECT_EQ(asset->path, QString::fromUtf8(c.expected)) << c.request;
  }
}

TEST(AssetLookup, FailsOnlyWhenEvenTheEntryDocumentIsMissing) {
  const auto table = fixtureTable(false);
  // Without index.html, an unmatched route gives nullptr while an exact path still resolves.
  EXPECT_EQ(table.resolve(QStringLiteral("/painel/vendas")), nullptr);
  EXPECT_NE(table.resolve(QStringLiteral("/assets/app.js")), nullptr);
}

TEST(AssetLookup, MimeTypesFollowTheExtension) {
  using velatto::assets::mimeTypeFor;
  EXPECT_EQ(mimeTypeFor(QStringLiteral("index.html")), "text/html");
  EXPECT_EQ(mimeTypeFor(QStringLiteral("assets/index-abc.js")), "text/javascript");
  // The extension match ignores case: .WOFF2 maps as .woff2.
  EXPECT_EQ(mimeTypeFor(QStringLiteral("assets/poppins.WOFF2")), "font/woff2");
  EXPECT_EQ(mimeTypeFor(QStringLiteral("llms")), "");  // unknown: the web view sniffs
}

TEST(AssetBundle, CompressesEveryFileAndHashesInlineScripts) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("assets"));
  const QByteArray html =
      "<html><head><script type=\"module\" src=\"/assets/app.js\"></script>"
      "<script>alert(1)</script></head><body><SCRIPT type=\"text/javascript\">window.x = 1;"
      "</SCRIPT></body></html>";
  // 100 000 identical bytes compress well below the 1000-byte bound checked below.
  const QByteArray script(100'000, 'a');
  for (const auto &[name, content] :
       {std::pair{"index.html", html}, std::pair{"assets/app.js", script},
        std::pair{"empty.txt", QByteArray()}}) {
    QFile file(dir.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  // The expected indices follow ascending path order (assets/app.js, empty.txt, index.html), not
  // the order in which the files were written.
  const auto files = velatto::assets::bundleDirectory(dir.path());
  ASSERT_TRUE(files.has_value());
  ASSERT_EQ(files->size(), 3u);
  const auto &app = (*files)[0];
  EXPECT_EQ(app.path, QStringLiteral("assets/app.js"));
  EXPECT_LT(app.compressed.size(), 1000);
  EXPECT_EQ(velatto::assets::brotliDecompress(app.compressed), script);
  // An empty file still gets an entry and decompresses to an empty array.
  EXPECT_EQ(velatto::assets::brotliDecompress((*files)[1].compressed), QByteArray());

  const auto &index = (*files)[2];
  EXPECT_EQ(velatto::assets::brotliDecompress(index.compressed), html);
  // There are two hashes, one for each inline script; the module script with src gets none, and
  // the uppercase SCRIPT tag with a type attribute still counts. Each hash is a quoted 'sha256-…'
  // token, ready for a script-src list.
  EXPECT_EQ(index.scriptHashes,
            (QStringList{QStringLiteral("'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='"),
                         QStringLiteral("'sha256-U1BU0BfAhaBREBgsEDDctSYokOF3U7hQUIj6mrtukfw='")}));
}

TEST(AssetBundle, CorruptDataDoesNotDecompress) {
  // Ten bytes that are not valid Brotli give no value instead of partial output.
  EXPECT_FALSE(velatto::assets::brotliDecompress(QByteArray("\xff\xfe garbage", 10)).has_value());
}
