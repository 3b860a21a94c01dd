/*
 * Serves the update site from folder_. handle recognises the site's paths and allowed methods,
 * then dispatches to manifest, package or downloadPage. Each of those reads files under the folder
 * through readFile. Any other path yields nullopt, so the rest of the gateway answers it. A file
 * that is missing, unreadable or too large becomes a JSON 404, or a 404 page for the download
 * page.
 */
#include "gateway/updates/update_site.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace velatto::backend {

namespace {

// At 512 MiB, a larger file is treated as missing rather than read whole into memory.
constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;

HttpReply notFound() {
  return HttpReply::json(404, QJsonObject{{"code", "NOT_FOUND"}, {"message", "Not Found"}});
}

std::optional<QByteArray> readFile(const QString &path) {
  QFile file(path);
  // Both failures give nullopt. manifest and package turn that into notFound(); downloadPage
  // treats it as "no version published".
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) return std::nullopt;
  return file.readAll();
}

QString htmlEscaped(const QString &text) {
  return text.toHtmlEscaped();
}

}  // namespace

std::optional<HttpReply> UpdateSite::handle(const HttpRequest &request) const {
  // An empty folder means the site does not exist, so every path falls through to the gateway.
  if (folder_.isEmpty()) return std::nullopt;
  const QString &path = request.path;
  const bool ours = path == QLatin1String("/latest.json") || path == QLatin1String("/baixar") ||
                    path == QLatin1String("/baixar/") ||
                    path.startsWith(QLatin1String("/pacotes/"));
  if (!ours) return std::nullopt;
  // Once a path is the site's, any other method gets 405 here instead of falling through.
  if (request.method != "GET" && request.method != "HEAD")
    return HttpReply::json(405, QJsonObject{{"code", "METHOD"}, {"message", "Method Not Allowed"}});
  if (path == QLatin1String("/latest.json")) return manifest();
  // mid(9) drops the nine characters of "/pacotes/", so "/pacotes/a.deb" passes "a.deb".
  // "/pacotes/" alone passes an empty name, which the name check rejects.
  if (path.startsWith(QLatin1String("/pacotes/"))) return package(path.mid(9));
  return downloadPage();
}

HttpReply UpdateSite::manifest() const {
  const auto body = readFile(folder_ + QStringLiteral("/latest.json"));
  if (!body) return notFound();
  return HttpReply::json(200, *body).withHeader("Cache-Control", "no-store");
}

HttpReply UpdateSite::package(const QString &name) const {
  // One plain file name: no folders, no way out of the package folder.
  static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+~-]*$"));
  // The first character must be a letter or digit, which refuses "..", ".hidden" and "-x". Slashes
  // and quotes are never allowed anywhere in the name.
  if (!plainName.match(name).hasMatch()) return notFound();
  const auto body = readFile(folder_ + QStringLiteral("/pacotes/") + name);
  if (!body) return notFound();
  HttpReply reply = HttpReply::empty(200);
  reply.body = *body;
  // Only the extension decides the type; any other name is served as a generic byte stream.
  const QByteArray type = name.endsWith(QLatin1String(".deb"))
                              ? QByteArray("application/vnd.debian.binary-package")
                              : QByteArray("application/octet-stream");
  // The name can go inside the quoted filename unescaped because the pattern admits no quote or
  // backslash.
  return reply.withHeader("Content-Type", type)
      .withHeader("Content-Disposition", "attachment; filename=\"" + name.toUtf8() + "\"");
}

HttpReply UpdateSite::downloadPage() const {
  QString version;
  QString link;
  // An unparsable manifest gives an empty object from fromJson, leaving version and link empty.
  if (const auto body = readFile(folder_ + QStringLiteral("/latest.json"))) {
    const QJsonObject manifest = QJsonDocument::fromJson(*body).object();
    version = manifest.value(QLatin1String("version")).toString();
    const QJsonObject platforms = manifest.value(QLatin1String("platforms")).toObject();
    // Takes the first platform whose url is non-empty, in QJsonObject's sorted key order; the loop
    // stops as soon as link is set.
    for (auto it = platforms.begin(); it != platforms.end() && link.isEmpty(); ++it)
      link = it.value().toObject().value(QLatin1String("url")).toString();
  }
  // Relative package addresses in the manifest are relative to the site's root, as is this page.
  if (!link.isEmpty() && QUrl(link).isRelative()) link = QStringLiteral("/") + link;
  QString html = QStringLiteral(
      "<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
      "<title>Baixar o Velatto</title></head><body><h1>Velatto para o balcão</h1>");
  if (link.isEmpty()) {
    html += QStringLiteral("<p>Nenhuma versão publicada.</p>");
  } else {
    // Both values come from the manifest file, so they are HTML-escaped before being placed in the
    // attribute and the text.
    html += QStringLiteral("<p><a href=\"%1\">Baixar o Velatto %2</a></p>")
                .arg(htmlEscaped(link), htmlEscaped(version));
  }
  html += QStringLiteral("</body></html>\n");
  // With no link the page is still sent, but with status 404.
  HttpReply reply = HttpReply::empty(link.isEmpty() ? 404 : 200);
  reply.body = html.toUtf8();
  return reply.withHeader("Content-Type", "text/html; charset=utf-8");
}

}  // namespace velatto::backend
