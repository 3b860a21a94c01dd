/*
 * Serves files packed as Qt resources under ":/storage/" for public object URLs. handle returns
 * nullopt for paths outside "/storage/" so other routes can try them. It claims every other
 * storage path, answering 404 or 405 when the path or method does not fit. Accepted paths are
 * checked segment by segment, read from the resource, and typed by file extension.
 */
#include "gateway/storage/public_storage.h"

#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>

namespace velatto::backend {

namespace {

const QString kPrefix = QStringLiteral("/storage/v1/object/public/");

HttpReply notFound() {
  return HttpReply::json(
      404,
      QJsonObject{{"statusCode", "404"}, {"error", "not_found"}, {"message", "Object not found"}});
}

QByteArray contentType(const QString &name) {
  const QString lower = name.toLower();
  // Matching ignores case, so "A.PNG" is served as image/png.
  if (lower.endsWith(QLatin1String(".png"))) return "image/png";
  if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")))
    return "image/jpeg";
  if (lower.endsWith(QLatin1String(".svg"))) return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace

std::optional<HttpReply> PublicStorage::handle(const HttpRequest &request) {
  if (!request.path.startsWith(QLatin1String("/storage/"))) return std::nullopt;
  // Any other "/storage/" path is claimed here rather than passed on.
  if (!request.path.startsWith(kPrefix)) return notFound();
  if (request.method != "GET" && request.method != "HEAD")
    return HttpReply::json(405, QJsonObject{{"code", "METHOD"}, {"message", "Method Not Allowed"}});
  // Plain names only: no empty, dot or dot-dot segment leads out of the stored objects.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
  const QStringList segments = request.path.mid(kPrefix.size()).split(QLatin1Char('/'));
  // "x/a.png" splits into two segments and passes, while "a.png" alone is refused.
  if (segments.size() < 2) return notFound();
  for (const QString &segment : segments) {
    // The pattern already bars a leading dot, and this test also rejects inner runs such as
    // "a..b".
    if (!plain.match(segment).hasMatch() || segment.contains(QLatin1String("..")))
      return notFound();
  }
  QFile file(QStringLiteral(":/storage/") + segments.join(QLatin1Char('/')));
  // A missing resource gets the same 404 as an invalid path, so the two cannot be told apart.
  if (!file.open(QIODevice::ReadOnly)) return notFound();
  HttpReply reply = HttpReply::empty(200);
  reply.body = file.readAll();
  // Any origin may load it: the connection answers every request with an open
  // Access-Control-Allow-Origin.
  return reply.withHeader("Content-Type", contentType(segments.last()))
      .withHeader("Cache-Control", "public, max-age=3600");
}

}  // namespace velatto::backend
