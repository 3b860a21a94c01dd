#pragma once

#include "app/backend/backend_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <variant>

namespace velatto::backend {

// A thrown error of the page or the core: its class name, message and stack text.
struct ErrorInstance {
  QString name = QStringLiteral("Error");
  QString message;
  QString stack;
};

// Whatever a caller hands the logger as "the error": nothing, an error instance, an object (a
// backend error object, a refusal body, ...) or a plain value such as a text.
class ErrorValue {
 public:
  ErrorValue() = default;
  ErrorValue(ErrorInstance instance) : value_(std::move(instance)) {}            // NOLINT: implicit
  ErrorValue(const BackendError &error);                                         // NOLINT: implicit
  ErrorValue(QJsonValue value) : value_(std::move(value)) {}                     // NOLINT: implicit
  ErrorValue(const QJsonObject &object) : value_(QJsonValue(object)) {}          // NOLINT: implicit
  ErrorValue(const QJsonArray &array) : value_(QJsonValue(array)) {}             // NOLINT: implicit
  ErrorValue(const QString &text) : value_(QJsonValue(text)) {}                  // NOLINT: implicit
  ErrorValue(const char *text) : value_(QJsonValue(QString::fromUtf8(text))) {}  // NOLINT

  [[nodiscard]] bool isNone() const { return std::holds_alternative<std::monostate>(value_); }
  [[nodiscard]] const ErrorInstance *instance() const {
    return std::get_if<ErrorInstance>(&value_);
  }
  // Objects and arrays, which the page treats alike.
  [[nodiscard]] bool isObject() const;
  // The JSON form of an object or plain value; null for nothing or an instance.
  [[nodiscard]] QJsonValue json() const;
  // The object's field, or undefined.
  [[nodiscard]] QJsonValue field(QLatin1String name) const;

 private:
  std::variant<std::monostate, ErrorInstance, QJsonValue> value_;
};

// Error-to-text for toasts and logs: an instance gives its message; an object gives "[code] "
// (when it has a code) then its message, details and hint joined by " — ", or without any of these
// the prefix plus its JSON text; anything else its text.
QString errorToText(const ErrorValue &error);

// A value as the page's String() shows it ("undefined" for nothing).
QString plainText(const QJsonValue &value);

}  // namespace velatto::backend
