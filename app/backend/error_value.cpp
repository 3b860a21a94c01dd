/*
 * Turns the error values that callers hand to the logger into display text. ErrorValue holds
 * nothing, an ErrorInstance or a JSON value. errorToText uses the instance's message, the "[code]
 * message — details — hint" form for objects, or plainText for anything else, which copies the
 * page's String() output.
 */
#include "app/backend/error_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velatto::backend {

namespace {

// Empty backend fields become JSON null, so truthy() leaves them out of errorToText.
QJsonValue orNull(const QString &text) {
  return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// The page's truthiness for the fields it joins: absent, null, false, 0 and "" are left out.
bool truthy(const QJsonValue &value) {
  if (value.isString()) return !value.toString().isEmpty();
  if (value.isDouble()) return value.toDouble() != 0.0;
  if (value.isBool()) return value.toBool();
  return value.isObject() || value.isArray();
}

QString jsonText(const QJsonValue &value) {
  if (value.isObject())
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
  if (value.isArray())
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
  return plainText(value);
}

}  // namespace

ErrorValue::ErrorValue(const BackendError &error)
    : value_(QJsonValue(QJsonObject{{QStringLiteral("code"), orNull(error.code)},
                                    {QStringLiteral("message"), orNull(error.message)},
                                    {QStringLiteral("details"), orNull(error.details)},
                                    {QStringLiteral("hint"), orNull(error.hint)}})) {}

bool ErrorValue::isObject() const {
  const auto *value = std::get_if<QJsonValue>(&value_);
  return value && (value->isObject() || value->isArray());
}

QJsonValue ErrorValue::json() const {
  if (const auto *value = std::get_if<QJsonValue>(&value_)) return *value;
  return QJsonValue();
}

QJsonValue ErrorValue::field(QLatin1String name) const {
  const auto *value = std::get_if<QJsonValue>(&value_);
  // Anything that is not a JSON object, arrays included, gives undefined, which truthy() treats as
  // absent.
  if (!value || !value->isObject()) return QJsonValue(QJsonValue::Undefined);
  return value->toObject().value(name);
}

QString plainText(const QJsonValue &value) {
  switch (value.type()) {
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Double:
      // Up to 15 significant digits, so 3.0 gives "3" and 0.1 gives "0.1".
      return QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
      return QStringLiteral("null");
    case QJsonValue::Undefined:
      return QStringLiteral("undefined");
    case QJsonValue::Object:
      return QStringLiteral("[object Object]");
    // Null and undefined items become empty slots: [1, null, "a"] gives "1,,a".
    case QJsonValue::Array: {
      QStringList parts;
      for (const auto &item : value.toArray())
        parts << (item.isNull() || item.isUndefined() ? QString() : plainText(item));
      return parts.join(QLatin1Char(','));
    }
  }
  return {};
}

QString errorToText(const ErrorValue &error) {
  if (const auto *instance = error.instance()) return instance->message;
  if (error.isNone()) return plainText(QJsonValue(QJsonValue::Undefined));
  if (!error.isObject()) return plainText(error.json());

  const auto code = error.field(QLatin1String("code"));
  // For example, {"code": "X1", "message": "dup", "hint": ""} gives "[X1] dup"; a code of 0 or ""
  // adds no prefix.
  const QString prefix =
      truthy(code) ? QStringLiteral("[") + plainText(code) + QStringLiteral("] ") : QString();
  QStringList parts;
  for (const auto name :
       {QLatin1String("message"), QLatin1String("details"), QLatin1String("hint")}) {
    const auto value = error.field(name);
    if (truthy(value)) parts << (value.isString() ? value.toString() : jsonText(value));
  }
  // An object with a code but no message, details or hint falls back to its whole JSON: {"code":
  // "X1"} gives "[X1] {"code":"X1"}". An array also lands here, with no prefix.
  if (!parts.isEmpty()) return prefix + parts.join(QStringLiteral(" — "));
  const auto serialized = jsonText(error.json());
  if (serialized.isEmpty())
    return prefix.isEmpty() ? QStringLiteral("erro não serializável") : prefix;
  return prefix + serialized;
}

}  // namespace velatto::backend
