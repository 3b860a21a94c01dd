/*
 * Accepts a write request's Content-Type only when it is absent or one of three JSON media types,
 * compared without parameters and ignoring case; any other type yields a 415 PGRST107 error.
 */
#include "gateway/rest/body_media_type.h"

namespace velatto::backend {

std::optional<RestError> refuseUnsupportedBody(const HttpRequest &request) {
  const QByteArray declared = request.header("content-type");
  // Everything from the first `;` is dropped before comparing, so `Application/JSON;
  // charset=utf-8` reduces to `application/json`.
  const qsizetype parameters = declared.indexOf(';');
  const QByteArray mediaType =
      (parameters < 0 ? declared : declared.left(parameters)).trimmed().toLower();
  if (mediaType.isEmpty() || mediaType == "application/json" ||
      mediaType == "application/vnd.pgrst.object+json" ||
      mediaType == "application/vnd.pgrst.object") {
    return std::nullopt;
  }
  // Only the first 100 bytes of the raw header are quoted back, keeping the message short for
  // oversized headers.
  return RestError{415, "PGRST107",
                   QStringLiteral("Content-Type not acceptable: %1")
                       .arg(QString::fromLatin1(declared.left(100))),
                   std::nullopt, std::nullopt};
}

}  // namespace velatto::backend
