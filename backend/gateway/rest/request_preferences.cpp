/*
 * Turns the Prefer, Accept and Range headers of one request into RequestPreferences. The struct
 * then feeds the rest of the request in three forms: read options for queries and function calls,
 * write options for mutations, and the Preference-Applied echo. from() sets every field, and the
 * three accessors only read them back, so they are called after it. A malformed Range stops the
 * request with a 416 before any SQL is built.
 */
#include "gateway/rest/request_preferences.h"

#include <QRegularExpression>

namespace velatto::backend {

std::expected<RequestPreferences, RestError> RequestPreferences::from(const HttpRequest &request) {
  RequestPreferences preferences;
  // Prefer tokens are split on commas and trimmed, and unknown tokens are ignored. A later token
  // of the same kind overrides an earlier one, so "return=minimal, return=representation" ends as
  // Representation.
  for (const QByteArray &raw : request.header("prefer").split(',')) {
    const QByteArray token = raw.trimmed();
    if (token == "return=representation")
      preferences.returnMode = ReturnMode::Representation;
    else if (token == "return=minimal")
      preferences.returnMode = ReturnMode::Minimal;
    else if (token == "count=exact")
      preferences.exactCount = true;
    else if (token == "resolution=merge-duplicates")
      preferences.conflict = ConflictMode::MergeDuplicates;
    else if (token == "resolution=ignore-duplicates")
      preferences.conflict = ConflictMode::IgnoreDuplicates;
  }
  preferences.singleObject = request.header("accept").contains("application/vnd.pgrst.object+json");

  const QByteArray range = request.header("range").trimmed();
  if (!range.isEmpty()) {
    // The "items=" prefix is optional and the upper bound may be empty. Each bound has at most 15
    // digits, so toLongLong cannot overflow. For example, "items=10-19" gives offset 10 and limit
    // 10, and "5-" gives offset 5 with no limit.
    static const QRegularExpression form(QStringLiteral("^(?:items=)?(\\d{1,15})-(\\d{0,15})$"));
    const auto match = form.match(QString::fromLatin1(range));
    const qint64 first = match.hasMatch() ? match.captured(1).toLongLong() : 0;
    const bool bounded = match.hasMatch() && !match.captured(2).isEmpty();
    const qint64 last = bounded ? match.captured(2).toLongLong() : 0;
    // A reversed range such as "20-10" fails like a non-matching one. Only the first 40 bytes of
    // the header are echoed in the details.
    if (!match.hasMatch() || (bounded && last < first)) {
      return std::unexpected(RestError{
          416, "PGRST103", QStringLiteral("Requested range not satisfiable"),
          QStringLiteral("The range \"%1\" is not valid").arg(QString::fromLatin1(range.left(40))),
          std::nullopt});
    }
    preferences.rangeOffset = first;
    if (bounded) preferences.rangeLimit = last - first + 1;
  }
  return preferences;
}

ReadOptions RequestPreferences::readOptions() const {
  return ReadOptions{singleObject, exactCount, rangeOffset, rangeLimit};
}

WriteOptions RequestPreferences::writeOptions() const {
  // When no return preference was sent, writes default to Minimal.
  return WriteOptions{returnMode.value_or(ReturnMode::Minimal), conflict, singleObject};
}

// Only preferences that were actually sent are echoed. With none, the result is empty and no
// header is added.
QByteArray RequestPreferences::applied() const {
  QByteArrayList parts;
  if (returnMode == ReturnMode::Representation) parts.append("return=representation");
  if (returnMode == ReturnMode::Minimal) parts.append("return=minimal");
  if (exactCount) parts.append("count=exact");
  if (conflict == ConflictMode::MergeDuplicates) parts.append("resolution=merge-duplicates");
  if (conflict == ConflictMode::IgnoreDuplicates) parts.append("resolution=ignore-duplicates");
  return parts.join(", ");
}

}  // namespace velatto::backend
