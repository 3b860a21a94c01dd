#include "host/asset_scheme_handler.h"

#include "bridge/host_script.h"
#include "host/assets/content_policy.h"
#include "velatto_build_config.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace velatto::host {

void registerAppScheme() {
  QWebEngineUrlScheme scheme(kAppScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl appOrigin() {
  QUrl url;
  url.setScheme(QString::fromLatin1(kAppScheme));
  url.setHost(QString::fromLatin1(kAppHost));
  url.setPath(QStringLiteral("/"));
  return url;
}

AssetSchemeHandler::AssetSchemeHandler(const assets::AssetTable &table, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), table_(table) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String(kAppHost)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const assets::Asset *asset = table_.resolve(url.path(QUrl::FullyEncoded));
  if (!asset) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto content = assets::brotliDecompress(asset->compressed);
  if (!content) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  QByteArray mimeType = assets::mimeTypeFor(asset->path);
  if (mimeType == "text/html") {
    const QString nonce = assets::makeNonce();
    const QString policy = assets::policyForDocument(
        QString::fromUtf8(build::kContentSecurityPolicy), asset->scriptHashes, nonce);
    *content = assets::prepareDocument(*content, policy, nonce, bridge::hostScript());
    // The injected script pushes <meta charset> back; say the charset here instead.
    mimeType = "text/html;charset=utf-8";
  }
  auto *body = new QBuffer(job);
  body->setData(*content);
  job->reply(mimeType, body);
}

}  // namespace velatto::host
