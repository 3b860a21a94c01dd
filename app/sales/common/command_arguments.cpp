/*
 * Turns day arguments and argument failures into the shared forms the sales commands answer with.
 * A day must be exactly ten characters that QDate reads as yyyy-MM-dd, and its errors go into the
 * JsonFields reader, where the first one wins.
 */
#include "app/sales/common/command_arguments.h"

#include <QDate>

namespace velatto::sales {

namespace {

const QString kNotADay = QStringLiteral("deve ser uma data aaaa-mm-dd");

}  // namespace

platform::CommandResult badArguments(const QString &problem) {
  return std::unexpected(
      platform::invalidArgument(QStringLiteral("Argumento inválido: ") + problem));
}

bool isDay(const QString &text) {
  return text.size() == 10 && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

std::optional<QString> optionalDay(JsonFields &fields, const QString &key) {
  auto day = fields.optionalText(key);
  // A day of the wrong form is still returned, so the caller must check fields.ok() before using
  // it.
  if (day && !isDay(*day)) fields.fail(key, kNotADay);
  return day;
}

QString requiredDay(JsonFields &fields, const QString &key) {
  const QString day = fields.requiredText(key);
  if (fields.ok() && !isDay(day)) fields.fail(key, kNotADay);
  return day;
}

}  // namespace velatto::sales
