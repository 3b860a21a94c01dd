/*
 * Serves the embedded UI over the custom scheme. Requests for another host or an unresolved path
 * fail as not found. Otherwise the asset's Brotli bytes are decompressed. HTML documents are then
 * rewritten so their policy carries a fresh nonce and their head starts with the theme line and
 * the host script. The theme callback is asked for every document, so a changed choice shows on
 * the next load.
 */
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

AssetSchemeHandler::AssetSchemeHandler(const assets::AssetTable &table,
                                       std::function<QString()> themeChoice, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), table_(table), themeChoice_(std::move(themeChoice)) {}

namespace {
// Any other value, including the empty string used when no callback is set, becomes "system",
// which then follows the prefers-color-scheme media query. For example, "dark" writes
// window.__velattoTema="dark" and adds the class dark to the root element.
QByteArray themeLine(const QString &choice) {
  // Only the three known values reach the script.
  const QByteArray safe = choice == QLatin1String("light") || choice == QLatin1String("dark")
                              ? choice.toLatin1()
                              : QByteArray("system");
  // The root's class is set here, before the first paint; the page keeps it in step later.
  return "window.__velattoTema=\"" + safe +
         "\";(()=>{const t=window.__velattoTema,r=document.documentElement,"
         "d=t==='dark'||(t!=='light'&&matchMedia('(prefers-color-scheme: dark)').matches);"
         "r.classList.add(d?'dark':'light');r.style.colorScheme=d?'dark':'light';})();\n";
}
}  // namespace

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String(kAppHost)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The path stays percent-encoded here because resolve decodes it exactly once itself.
  const assets::Asset *asset = table_.resolve(url.path(QUrl::FullyEncoded));
  if (!asset) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // Failure means the stored bytes are not a complete Brotli stream; that is reported as a failed
  // request rather than not found.
  auto content = assets::brotliDecompress(asset->compressed);
  if (!content) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  QByteArray mimeType = assets::mimeTypeFor(asset->path);
  if (mimeType == "text/html") {
    // A new nonce for each document, so each response's policy admits only the script injected
    // into that same response.
    const QString nonce = assets::makeNonce();
    const QString policy = assets::policyForDocument(
        QString::fromUtf8(build::kContentSecurityPolicy), asset->scriptHashes, nonce);
    const QByteArray script =
        themeLine(themeChoice_ ? themeChoice_() : QString()) + bridge::hostScript();
    *content = assets::prepareDocument(*content, policy, nonce, script);
    // The injected script pushes <meta charset> back; say the charset here instead.
    mimeType = "text/html;charset=utf-8";
  }
  // The buffer is parented to the job, so it lives as long as the job that reads from it.
  auto *body = new QBuffer(job);
  body->setData(*content);
  job->reply(mimeType, body);
}

}  // namespace velatto::host
