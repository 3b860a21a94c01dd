#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

namespace velatto::sales {

// Reads the fields of one JSON object leniently about absence and strictly about type: a missing
// or null field takes its fallback, a field of the wrong type records an error. Used both for
// restored drafts and for the page's command arguments, which must never half-apply.
class JsonFields {
 public:
  explicit JsonFields(QJsonObject object, QString where = {})
      : object_(std::move(object)), where_(std::move(where)) {}

  QString text(const QString &key, const QString &fallback = {});
  std::optional<QString> optionalText(const QString &key);
  // A required non-blank text (an id, a name): absence is an error too.
  QString requiredText(const QString &key);
  double number(const QString &key, double fallback = 0);
  std::optional<double> optionalNumber(const QString &key);
  int integer(const QString &key, int fallback = 0);
  std::optional<int> optionalInteger(const QString &key);
  bool flag(const QString &key, bool fallback = false);
  QJsonObject object(const QString &key);
  std::optional<QJsonObject> optionalObject(const QString &key);
  QJsonArray array(const QString &key);
  std::optional<QJsonArray> optionalArray(const QString &key);

  // Records an error found by the caller (first error wins).
  void fail(const QString &key, const QString &problem);
  // Adopts the error of a nested reader.
  void adopt(const std::optional<QString> &nestedError);

  [[nodiscard]] bool ok() const { return !error_; }
  [[nodiscard]] const std::optional<QString> &error() const { return error_; }

 private:
  [[nodiscard]] QJsonValue present(const QString &key) const;

  QJsonObject object_;
  QString where_;
  std::optional<QString> error_;
};

// The parsed value, or the first error the reader recorded.
template <typename T>
[[nodiscard]] std::expected<T, QString> finish(const JsonFields &fields, T value) {
  if (!fields.ok()) return std::unexpected(*fields.error());
  return value;
}

}  // namespace velatto::sales
