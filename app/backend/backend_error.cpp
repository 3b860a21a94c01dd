/*
 * Turns HTTP replies into JSON values or BackendError objects. jsonBody parses a body, accepting
 * bare scalars and recognising HTML pages. errorFromReply first sorts out replies with no answer
 * (missing configuration, time-out, network). Otherwise it reads the body through jsonBody and
 * pulls code, message, details and hint out of whichever error shape the backend used.
 */
#include "app/backend/backend_error.h"

#include "app/backend/unconfigured_transport.h"

#include <QJsonDocument>

namespace velatto::backend {

namespace {

// Numbers keep up to 15 significant digits, so 42 gives "42" and 0.1 gives "0.1". Objects and
// arrays become compact JSON, and null or undefined gives an empty string.
QString text(const QJsonValue &value) {
  if (value.isString()) return value.toString();
  if (value.isDouble()) return QString::number(value.toDouble(), 'g', 15);
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.isObject())
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
  if (value.isArray())
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
  return {};
}

// A key whose value gives empty text counts as absent, so an empty `message` falls through to
// `msg`.
QString firstText(const QJsonObject &object, std::initializer_list<const char *> keys) {
  for (const char *key : keys) {
    const auto value = text(object.value(QLatin1String(key)));
    if (!value.isEmpty()) return value;
  }
  return {};
}

}  // namespace

QJsonObject BackendError::toJson() const {
  return QJsonObject{{QStringLiteral("code"), code},
                     {QStringLiteral("message"), message},
                     {QStringLiteral("details"), details},
                     {QStringLiteral("hint"), hint}};
}

bool looksLikeHtml(const QByteArray &body, const HttpHeaders &headers) {
  if (const auto type = findHeader(headers, "content-type");
      type && type->toLower().contains("text/html"))
    return true;
  // Only the first 64 bytes after trimming are checked, lowercased, so a leading `<!DOCTYPE HTML>`
  // matches too.
  const auto start = body.trimmed().left(64).toLower();
  return start.startsWith("<!doctype html") || start.startsWith("<html") ||
         start.startsWith("<head") || start.startsWith("<body");
}

BackendResult<QJsonValue> jsonBody(const HttpReply &reply) {
  // A body that is empty or only whitespace is null, not an error.
  if (reply.body.trimmed().isEmpty()) return QJsonValue();
  QJsonParseError parseError{};
  const auto document = QJsonDocument::fromJson(reply.body, &parseError);
  if (parseError.error == QJsonParseError::NoError) {
    if (document.isObject()) return QJsonValue(document.object());
    return QJsonValue(document.array());
  }
  // A bare scalar (an RPC returning text, a number or a boolean) is valid JSON that QJsonDocument
  // only reads inside an array.
  const auto wrapped = QJsonDocument::fromJson("[" + reply.body + "]");
  // The size check rejects bodies that are only valid once wrapped: `1,2` parses as a two-element
  // array and stays an error. Example: a body of `"ok"` becomes `["ok"]` and returns the string
  // "ok".
  if (wrapped.isArray() && wrapped.array().size() == 1 && !wrapped.array().at(0).isObject() &&
      !wrapped.array().at(0).isArray())
    return wrapped.array().at(0);

  BackendError error;
  error.status = reply.status;
  if (looksLikeHtml(reply.body, reply.headers)) {
    error.code = BackendError::kHtmlReply;
    error.message = QStringLiteral("Erro de comunicação com o servidor. Tente novamente.");
  } else {
    error.code = BackendError::kInvalidReply;
    error.message = QStringLiteral("Resposta inválida do servidor");
    // The details come from the first, unwrapped parse.
    error.details = parseError.errorString();
  }
  return std::unexpected(error);
}

BackendError errorFromReply(const HttpReply &reply) {
  BackendError error;
  error.status = reply.status;
  if (!reply.hasAnswer()) {
    if (reply.transportError == UnconfiguredTransport::kMissingConfiguration) {
      error.code = BackendError::kNotConfigured;
      error.message = reply.transportError;
    } else if (reply.timedOut) {
      error.code = BackendError::kTimeout;
      error.message = QStringLiteral("Tempo de resposta esgotado");
    } else {
      // The page's fetch rejects with this text; the login messages translate it.
      error.code = BackendError::kNetwork;
      error.message = QStringLiteral("Failed to fetch");
      error.details = reply.transportError;
    }
    return error;
  }
  const auto body = jsonBody(reply);
  if (!body) {
    // A plain-text refusal (a proxy's "Bad Gateway") says more than "invalid reply".
    if (!reply.isSuccess() && body.error().code == BackendError::kInvalidReply) {
      error.message = QString::fromUtf8(reply.body).trimmed().left(300);
      return error;
    }
    return body.error();
  }
  error.body = *body;
  if (body->isObject()) {
    const auto object = body->toObject();
    // PostgREST: code/message/details/hint. Auth: error_code/msg or error/error_description.
    // Edge functions: error and optionally code/details.
    error.code = firstText(object, {"error_code"});
    if (error.code.isEmpty() && object.value(QLatin1String("code")).isString())
      error.code = object.value(QLatin1String("code")).toString();
    if (error.code.isEmpty() && object.value(QLatin1String("error")).isString() &&
        object.contains(QLatin1String("error_description")))
      error.code = object.value(QLatin1String("error")).toString();
    error.message = firstText(object, {"message", "msg", "error_description", "error"});
    error.details = text(object.value(QLatin1String("details")));
    error.hint = text(object.value(QLatin1String("hint")));
  } else if (!body->isNull()) {
    // A scalar body, such as a plain JSON string, becomes the message.
    error.message = text(*body);
  }
  // Example: a 404 with an empty body parses as null and ends with the message "Erro 404".
  if (error.message.isEmpty())
    error.message = QStringLiteral("Erro ") + QString::number(reply.status);
  return error;
}

}  // namespace velatto::backend
