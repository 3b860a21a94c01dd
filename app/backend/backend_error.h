#pragma once

#include "app/backend/http_message.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <expected>

namespace velatto::backend {

// The error object of every backend call: `code`, `message`, `details`, `hint`, plus the HTTP
// status (0 without an answer) and the reply body as JSON (null when it was not JSON) so callers
// can read fields of edge-function refusals.
struct BackendError {
  QString code;
  QString message;
  QString details;
  QString hint;
  int status = 0;
  QJsonValue body;

  // Codes of the client's own, for failures that have no backend code.
  static inline const QString kNetwork = QStringLiteral("erro_rede");
  static inline const QString kTimeout = QStringLiteral("tempo_esgotado");
  static inline const QString kHtmlReply = QStringLiteral("resposta_html");
  static inline const QString kInvalidReply = QStringLiteral("resposta_invalida");
  static inline const QString kNotConfigured = QStringLiteral("sem_configuracao");

  // Exactly-one reads with no (or more than one) row.
  static inline const QString kNoSingleRow = QStringLiteral("PGRST116");

  [[nodiscard]] QJsonObject toJson() const;
  [[nodiscard]] bool operator==(const BackendError &) const = default;
};

template <typename T>
using BackendResult = std::expected<T, BackendError>;

// The error a reply stands for: network failure, time-out, an HTML page where JSON was expected,
// an unreadable body, or the backend's own error object (PostgREST, auth and edge-function forms).
BackendError errorFromReply(const HttpReply &reply);

// The body as JSON: an empty body is null; a body that is not JSON is an error.
BackendResult<QJsonValue> jsonBody(const HttpReply &reply);

// True when the body looks like an HTML page (a gateway or proxy answering for the backend).
bool looksLikeHtml(const QByteArray &body, const HttpHeaders &headers = {});

}  // namespace velatto::backend
