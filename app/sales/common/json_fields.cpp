/*
 * Reads typed fields of one JSON object. Every getter goes through present(), which folds null
 * into undefined, so null and absence both take the fallback; a wrong type calls fail() and yields
 * no value. fail() and adopt() keep only the first error, prefixed with where_ when it is set.
 * Integers are read as numbers first, so a text value reports "deve ser número" rather than "deve
 * ser inteiro".
 */
#include "app/sales/common/json_fields.h"

#include <cmath>
#include <limits>

namespace velatto::sales {

QJsonValue JsonFields::present(const QString &key) const {
  const auto value = object_.value(key);
  // QJsonObject::value gives Undefined for a missing key and Null for an explicit null; both
  // become Undefined here.
  return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

void JsonFields::fail(const QString &key, const QString &problem) {
  if (error_) return;
  // With where_ set to "x", key "y" fails as "x.y: <problem>"; with no where_ it is "y:
  // <problem>".
  error_ = where_.isEmpty() ? QStringLiteral("%1: %2").arg(key, problem)
                            : QStringLiteral("%1.%2: %3").arg(where_, key, problem);
}

void JsonFields::adopt(const std::optional<QString> &nestedError) {
  if (!error_ && nestedError) error_ = nestedError;
}

QString JsonFields::text(const QString &key, const QString &fallback) {
  return optionalText(key).value_or(fallback);
}

std::optional<QString> JsonFields::optionalText(const QString &key) {
  const auto value = present(key);
  if (value.isUndefined()) return std::nullopt;
  if (!value.isString()) {
    fail(key, QStringLiteral("deve ser texto"));
    return std::nullopt;
  }
  return value.toString();
}

QString JsonFields::requiredText(const QString &key) {
  const auto value = optionalText(key);
  // A text of only blanks counts as absent. A value of the wrong type has already failed inside
  // optionalText, and that first error is the one kept.
  if (!value || value->trimmed().isEmpty()) {
    fail(key, QStringLiteral("obrigatório"));
    return {};
  }
  return *value;
}

double JsonFields::number(const QString &key, double fallback) {
  return optionalNumber(key).value_or(fallback);
}

std::optional<double> JsonFields::optionalNumber(const QString &key) {
  const auto value = present(key);
  if (value.isUndefined()) return std::nullopt;
  if (!value.isDouble() || !std::isfinite(value.toDouble())) {
    fail(key, QStringLiteral("deve ser número"));
    return std::nullopt;
  }
  return value.toDouble();
}

int JsonFields::integer(const QString &key, int fallback) {
  return optionalInteger(key).value_or(fallback);
}

std::optional<int> JsonFields::optionalInteger(const QString &key) {
  const auto value = optionalNumber(key);
  if (!value) return std::nullopt;
  // Rejects fractions such as 2.5 and magnitudes beyond int's maximum; both 2147483648 and
  // -2147483648 fail, since the fabs of either exceeds 2147483647.
  if (*value != std::trunc(*value) || std::fabs(*value) > std::numeric_limits<int>::max()) {
    fail(key, QStringLiteral("deve ser inteiro"));
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

bool JsonFields::flag(const QString &key, bool fallback) {
  const auto value = present(key);
  if (value.isUndefined()) return fallback;
  if (!value.isBool()) {
    fail(key, QStringLiteral("deve ser verdadeiro ou falso"));
    return fallback;
  }
  return value.toBool();
}

QJsonObject JsonFields::object(const QString &key) {
  return optionalObject(key).value_or(QJsonObject());
}

std::optional<QJsonObject> JsonFields::optionalObject(const QString &key) {
  const auto value = present(key);
  if (value.isUndefined()) return std::nullopt;
  if (!value.isObject()) {
    fail(key, QStringLiteral("deve ser objeto"));
    return std::nullopt;
  }
  return value.toObject();
}

QJsonArray JsonFields::array(const QString &key) {
  return optionalArray(key).value_or(QJsonArray());
}

std::optional<QJsonArray> JsonFields::optionalArray(const QString &key) {
  const auto value = present(key);
  if (value.isUndefined()) return std::nullopt;
  if (!value.isArray()) {
    fail(key, QStringLiteral("deve ser lista"));
    return std::nullopt;
  }
  return value.toArray();
}

}  // namespace velatto::sales
