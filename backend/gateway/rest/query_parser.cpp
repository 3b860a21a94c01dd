/*
 * Turns /rest/v1 query pairs into a QueryRequest, checking form only. parse walks the pairs in
 * order: `select` goes to SelectReader, a recursive-descent reader with a cursor; `columns` and
 * `on_conflict` become name lists; keys ending in order, limit, offset, or and and are scoped by
 * the dotted embed path before that last segment; any other key is a column filter that
 * parseCondition splits into operator and operand. And/or groups recurse through parseGroupAtDepth
 * and parseGroupEntry, with splitTopLevel cutting at commas outside parentheses and quotes. Each
 * failure returns the bad-request RestError built by parseError, and nesting is capped by
 * kMaxEmbedDepth and kMaxGroupDepth.
 */
#include "gateway/rest/query_parser.h"

#include <QSet>

namespace velatto::backend {

namespace {

// The top select list is read at depth 0 and each embed adds one, so eight nested embed lists pass
// and a ninth fails.
constexpr int kMaxEmbedDepth = 8;
// parseGroup starts at depth 0 and each nested `and(`/`or(` entry adds one, so sixteen groups may
// nest below the top one.
constexpr int kMaxGroupDepth = 16;

// Function-local static, built once on first use; parseCondition refuses any operator outside it.
const QSet<QString> &operators() {
  static const QSet<QString> names{"eq",  "neq",  "gt",    "gte", "lt",
                                   "lte", "like", "ilike", "is",  "in"};
  return names;
}

// Casts a select list may ask for; other type names are refused.
const QSet<QString> &allowedCasts() {
  static const QSet<QString> names{"text", "integer",     "int",  "bigint", "numeric", "boolean",
                                   "date", "timestamptz", "json", "jsonb",  "uuid"};
  return names;
}

// The near text is cut to 60 characters so long input does not swell the error message.
RestError parseError(const QString &what, const QString &near) {
  return RestError::badRequest(QStringLiteral("\"failed to parse %1\"").arg(what),
                               QStringLiteral("unexpected input near \"%1\"").arg(near.left(60)));
}

// Splits at top-level commas: commas inside parentheses or double quotes stay.
std::expected<QStringList, RestError> splitTopLevel(const QString &text, const QString &what) {
  QStringList parts;
  QString current;
  // depth counts open parentheses seen outside quotes; a comma splits only at depth 0.
  int depth = 0;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      current += c;
      // Inside quotes a backslash also copies the next character, so `\"` does not end the quoted
      // run; quotes and escapes stay in the part for unquote to remove.
      if (c == QLatin1Char('\\') && i + 1 < text.size()) {
        current += text[++i];
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      }
      continue;
    }
    if (c == QLatin1Char('"')) {
      quoted = true;
    } else if (c == QLatin1Char('(')) {
      ++depth;
    } else if (c == QLatin1Char(')')) {
      // A closing parenthesis with no opener fails at once, quoting the text from that point on.
      if (--depth < 0) return std::unexpected(parseError(what, text.mid(i)));
    } else if (c == QLatin1Char(',') && depth == 0) {
      parts.append(current);
      current.clear();
      continue;
    }
    current += c;
  }
  // An unclosed quote or parenthesis fails; otherwise `a,(b,c),"d,e"` gives the three parts `a`,
  // `(b,c)` and `"d,e"`.
  if (quoted || depth != 0) return std::unexpected(parseError(what, text));
  // The final part is appended even when empty, so empty text gives one empty part and `a,` gives
  // `a` and an empty part.
  parts.append(current);
  return parts;
}

// A double-quoted operand loses its quotes and backslash escapes; others stay as they are.
std::expected<QString, RestError> unquote(const QString &text, const QString &what) {
  if (!text.startsWith(QLatin1Char('"'))) return text;
  // A lone `"` or a missing closing quote fails.
  if (text.size() < 2 || !text.endsWith(QLatin1Char('"')))
    return std::unexpected(parseError(what, text));
  QString value;
  for (qsizetype i = 1; i < text.size() - 1; ++i) {
    // A backslash escapes the next character only if that is not the closing quote: `"a\"b"` gives
    // `a"b`, while `"a\"` keeps the backslash and gives `a\`.
    if (text[i] == QLatin1Char('\\') && i + 1 < text.size() - 1) {
      value += text[++i];
    } else if (text[i] == QLatin1Char('"')) {
      return std::unexpected(parseError(what, text));
    } else {
      value += text[i];
    }
  }
  return value;
}

// Grammar per item: `*`, or `[alias:]name{!modifier}[::cast][(list)]`. It keeps a reference to the
// text, so the text must outlive the reader; parseSelect uses it only as a temporary.
class SelectReader {
 public:
  explicit SelectReader(const QString &text) : text_(text) {}

  std::expected<std::vector<SelectItem>, RestError> readAll() {
    auto items = readList(0);
    if (!items) return items;
    skipSpaces();
    // After the top list only spaces may remain, so `a,b)` fails at the stray `)`.
    if (pos_ != text_.size()) return std::unexpected(error());
    return items;
  }

 private:
  // Empty text fails at depth 0, because readItem then finds no identifier.
  std::expected<std::vector<SelectItem>, RestError> readList(int depth) {
    if (depth > kMaxEmbedDepth) return std::unexpected(error());
    std::vector<SelectItem> items;
    skipSpaces();
    // Only a nested list may be empty, so `embed()` passes while an empty top list does not.
    if (depth > 0 && peek() == QLatin1Char(')')) return items;  // `embed()` selects no column
    while (true) {
      auto item = readItem(depth);
      if (!item) return std::unexpected(item.error());
      items.push_back(std::move(*item));
      skipSpaces();
      if (peek() == QLatin1Char(',')) {
        ++pos_;
        continue;
      }
      return items;
    }
  }

  std::expected<SelectItem, RestError> readItem(int depth) {
    skipSpaces();
    SelectItem item;
    // `*` takes no alias, cast or modifier; whatever follows must be a comma or the end of the
    // list.
    if (peek() == QLatin1Char('*')) {
      ++pos_;
      item.kind = SelectItem::Kind::AllColumns;
      return item;
    }
    QString first = readIdentifier();
    if (first.isEmpty()) return std::unexpected(error());
    // One colon marks an alias and two mark a cast: `total:preco::text` gives alias `total`, name
    // `preco`, cast `text`.
    if (peek() == QLatin1Char(':') && peek(1) != QLatin1Char(':')) {
      ++pos_;
      item.alias = first;
      item.name = readIdentifier();
      if (item.name.isEmpty()) return std::unexpected(error());
    } else {
      item.name = first;
    }
    // `inner` and `left` set the join kind, the last one winning; any other identifier becomes the
    // hint, and a second hint fails.
    while (peek() == QLatin1Char('!')) {
      ++pos_;
      const QString modifier = readIdentifier();
      if (modifier.isEmpty()) return std::unexpected(error());
      if (modifier == QLatin1String("inner")) {
        item.inner = true;
      } else if (modifier == QLatin1String("left")) {
        item.inner = false;
      } else if (item.hint.isEmpty()) {
        item.hint = modifier;
      } else {
        return std::unexpected(error());
      }
    }
    if (peek() == QLatin1Char(':') && peek(1) == QLatin1Char(':')) {
      pos_ += 2;
      item.cast = readIdentifier();
      // An empty or unlisted cast fails, and a cast cannot be combined with a hint or `!inner`.
      if (!allowedCasts().contains(item.cast) || !item.hint.isEmpty() || item.inner) {
        return std::unexpected(error());
      }
    }
    if (peek() == QLatin1Char('(')) {
      // A cast item cannot also open an embed list.
      if (!item.cast.isEmpty()) return std::unexpected(error());
      ++pos_;
      auto children = readList(depth + 1);
      if (!children) return std::unexpected(children.error());
      skipSpaces();
      if (peek() != QLatin1Char(')')) return std::unexpected(error());
      ++pos_;
      item.kind = SelectItem::Kind::Embed;
      item.children = std::move(*children);
    } else if (!item.hint.isEmpty() || item.inner) {
      return std::unexpected(error());
    }
    (void)depth;
    return item;
  }

  // Consumes a run of ASCII letters, digits and underscores, then returns empty if the run fails
  // isIdentifier (empty, leading digit, over 63 characters); the cursor stays after the run either
  // way.
  QString readIdentifier() {
    const qsizetype start = pos_;
    while (pos_ < text_.size()) {
      const QChar c = text_[pos_];
      // QChar::isLetterOrNumber is Unicode-aware, so the ASCII test is what keeps accented letters
      // out.
      const bool ascii = c.unicode() < 128;
      if (!(ascii && (c.isLetterOrNumber() || c == QLatin1Char('_')))) break;
      ++pos_;
    }
    const QString name = text_.mid(start, pos_ - start);
    return QueryParser::isIdentifier(name) ? name : QString();
  }

  void skipSpaces() {
    while (pos_ < text_.size() && text_[pos_].isSpace()) ++pos_;
  }
  // Past the end this yields a null QChar, which matches none of the punctuation the reader tests
  // for.
  [[nodiscard]] QChar peek(qsizetype ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : QChar();
  }
  [[nodiscard]] RestError error() const {
    return parseError(QStringLiteral("select parameter"), text_.mid(pos_));
  }

  const QString &text_;
  qsizetype pos_ = 0;
};

// Declared ahead because parseGroupEntry and parseGroupAtDepth call each other.
std::expected<FilterExpression, RestError> parseGroupAtDepth(FilterExpression::Kind kind,
                                                             bool negated, const QString &text,
                                                             int depth);

// One entry of an and/or group: a nested group or `column.[not.]op.value` with quotable values.
std::expected<FilterExpression, RestError> parseGroupEntry(const QString &entry, int depth) {
  const QString what = QStringLiteral("logic tree");
  QString rest = entry;
  bool negated = false;
  if (rest.startsWith(QLatin1String("not."))) {
    negated = true;
    rest = rest.mid(4);
  }
  for (const auto &[keyword, kind] :
       {std::pair{QStringLiteral("and("), FilterExpression::Kind::And},
        std::pair{QStringLiteral("or("), FilterExpression::Kind::Or}}) {
    if (rest.startsWith(keyword)) {
      // The keyword's `(` is kept so the nested call sees `(...)`: `not.and(a.eq.1,b.eq.2)`
      // becomes a negated And over `(a.eq.1,b.eq.2)` one level deeper.
      return parseGroupAtDepth(kind, negated, rest.mid(keyword.size() - 1), depth + 1);
    }
  }
  // The first dot separates column from expression, so `a.not.eq.1` gives column `a` and
  // expression `not.eq.1`.
  const qsizetype dot = rest.indexOf(QLatin1Char('.'));
  if (dot <= 0) return std::unexpected(parseError(what, entry));
  auto condition = QueryParser::parseCondition(rest.left(dot), rest.mid(dot + 1));
  if (!condition) return condition;
  // An outer and an inner `not.` cancel: `not.a.not.eq.1` ends up not negated.
  if (negated) condition->negated = !condition->negated;
  // parseCondition already unquoted `in` operands; other operands are unquoted here, so inside
  // groups `a.eq."x,y"` compares with `x,y`, whereas a plain filter from parse keeps its quotes.
  if (condition->op != QLatin1String("in")) {
    auto value = unquote(condition->value, what);
    if (!value) return std::unexpected(value.error());
    condition->value = *value;
  }
  return condition;
}

std::expected<FilterExpression, RestError> parseGroupAtDepth(FilterExpression::Kind kind,
                                                             bool negated, const QString &text,
                                                             int depth) {
  const QString what = QStringLiteral("logic tree");
  // The text must be exactly a parenthesised list; `(a)(b)` passes this check but fails in
  // splitTopLevel when depth drops below zero.
  if (depth > kMaxGroupDepth || !text.startsWith(QLatin1Char('(')) ||
      !text.endsWith(QLatin1Char(')'))) {
    return std::unexpected(parseError(what, text));
  }
  // `()` gives one empty entry, which parseGroupEntry then refuses for lacking a dot.
  auto entries = splitTopLevel(text.mid(1, text.size() - 2), what);
  if (!entries) return std::unexpected(entries.error());
  FilterExpression group;
  group.kind = kind;
  group.negated = negated;
  for (const QString &entry : *entries) {
    auto child = parseGroupEntry(entry, depth);
    if (!child) return child;
    group.children.push_back(std::move(*child));
  }
  return group;
}

// Non-numeric or empty text and negative numbers fail, so `10` gives 10 and `-1` is refused.
std::expected<qint64, RestError> parseCount(const QString &key, const QString &value) {
  bool ok = false;
  const qint64 number = value.toLongLong(&ok);
  if (!ok || number < 0)
    return std::unexpected(parseError(key + QStringLiteral(" parameter"), value));
  return number;
}

// Each segment must be an identifier; no segments means the requested table. The error quotes the
// whole key.
std::expected<QStringList, RestError> parsePath(const QStringList &segments, const QString &key) {
  for (const QString &segment : segments) {
    if (!QueryParser::isIdentifier(segment))
      return std::unexpected(parseError(QStringLiteral("parameter"), key));
  }
  return segments;
}

// Splits on every comma without regard to quotes; an empty value gives one empty name and fails.
std::expected<QStringList, RestError> parseNameList(const QString &key, const QString &value) {
  QStringList names;
  for (const QString &name : value.split(QLatin1Char(','))) {
    QString trimmed = name.trimmed();
    // supabase-js sends the insert's columns double-quoted.
    if (trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('"')) &&
        trimmed.endsWith(QLatin1Char('"'))) {
      // `"id", "nome"` yields `id` and `nome`.
      trimmed = trimmed.mid(1, trimmed.size() - 2);
    }
    if (!QueryParser::isIdentifier(trimmed))
      return std::unexpected(parseError(key + QStringLiteral(" parameter"), value));
    names.append(trimmed);
  }
  return names;
}

// Finds or appends the entry for a path, so `limit` and `offset` on the same path share one
// ScopedPaging; a repeated key overwrites the earlier number.
ScopedPaging &pagingFor(QueryRequest &request, const QStringList &path) {
  for (ScopedPaging &paging : request.paging) {
    if (paging.path == path) return paging;
  }
  request.paging.push_back(ScopedPaging{path, std::nullopt, std::nullopt});
  return request.paging.back();
}

}  // namespace

// Accepts 1 to 63 ASCII letters, digits and underscores, not starting with a digit.
bool QueryParser::isIdentifier(const QString &name) {
  if (name.isEmpty() || name.size() > 63) return false;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    const bool digit = c >= u'0' && c <= u'9';
    if (!(letter || (digit && i > 0))) return false;
  }
  return true;
}

std::expected<std::vector<SelectItem>, RestError> QueryParser::parseSelect(const QString &text) {
  return SelectReader(text).readAll();
}

std::expected<FilterExpression, RestError> QueryParser::parseCondition(const QString &column,
                                                                       const QString &expression) {
  const QString what = QStringLiteral("filter (%1)").arg(expression.left(60));
  if (!isIdentifier(column)) return std::unexpected(parseError(QStringLiteral("filter"), column));
  FilterExpression condition;
  condition.column = column;
  QString rest = expression;
  if (rest.startsWith(QLatin1String("not."))) {
    condition.negated = true;
    rest = rest.mid(4);
  }
  // The operator ends at the first dot and the rest is the operand, dots included: `gt.1.5` gives
  // `gt` and `1.5`; `eq` alone fails, while `eq.` gives an empty operand.
  const qsizetype dot = rest.indexOf(QLatin1Char('.'));
  if (dot <= 0) return std::unexpected(parseError(what, expression));
  condition.op = rest.left(dot);
  if (!operators().contains(condition.op)) return std::unexpected(parseError(what, condition.op));
  const QString value = rest.mid(dot + 1);
  // `in.()` yields no values; `in.(1,"a,b")` yields `1` and `a,b`.
  if (condition.op == QLatin1String("in")) {
    if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')'))) {
      return std::unexpected(parseError(what, value));
    }
    const QString inner = value.mid(1, value.size() - 2);
    if (!inner.isEmpty()) {
      auto items = splitTopLevel(inner, what);
      if (!items) return std::unexpected(items.error());
      for (const QString &item : *items) {
        auto unquoted = unquote(item, what);
        if (!unquoted) return std::unexpected(unquoted.error());
        condition.values.append(*unquoted);
      }
    }
  } else if (condition.op == QLatin1String("is")) {
    // Keywords are matched case-insensitively and stored lower-cased, so `is.NULL` becomes `null`.
    const QString keyword = value.toLower();
    if (keyword != QLatin1String("null") && keyword != QLatin1String("true") &&
        keyword != QLatin1String("false") && keyword != QLatin1String("unknown") &&
        keyword != QLatin1String("not_null")) {
      return std::unexpected(parseError(what, value));
    }
    condition.value = keyword;
  } else {
    // Every other operator keeps its operand as sent, quotes included.
    condition.value = value;
  }
  return condition;
}

std::expected<FilterExpression, RestError> QueryParser::parseGroup(FilterExpression::Kind kind,
                                                                   bool negated,
                                                                   const QString &text) {
  return parseGroupAtDepth(kind, negated, text, 0);
}

std::expected<QList<OrderTerm>, RestError> QueryParser::parseOrder(const QString &text) {
  QList<OrderTerm> terms;
  for (const QString &entry : text.split(QLatin1Char(','))) {
    // Each term is `column[.asc|.desc][.nullsfirst|.nullslast]`, at most two modifiers in any
    // order; a later one wins, so `a.desc.asc` sorts ascending. Commas are not quote-aware here.
    const QStringList parts = entry.trimmed().split(QLatin1Char('.'));
    OrderTerm term;
    term.column = parts.first();
    if (!isIdentifier(term.column) || parts.size() > 3) {
      return std::unexpected(parseError(QStringLiteral("order (%1)").arg(text.left(60)), entry));
    }
    for (qsizetype i = 1; i < parts.size(); ++i) {
      const QString &modifier = parts[i];
      if (modifier == QLatin1String("asc")) {
        term.descending = false;
      } else if (modifier == QLatin1String("desc")) {
        term.descending = true;
      } else if (modifier == QLatin1String("nullsfirst")) {
        term.nullsFirst = true;
      } else if (modifier == QLatin1String("nullslast")) {
        term.nullsFirst = false;
      } else {
        return std::unexpected(
            parseError(QStringLiteral("order (%1)").arg(text.left(60)), modifier));
      }
    }
    terms.append(term);
  }
  return terms;
}

std::expected<QueryRequest, RestError> QueryParser::parse(
    const QList<std::pair<QString, QString>> &queryItems) {
  QueryRequest request;
  for (const auto &[key, value] : queryItems) {
    // A repeated `select` replaces the earlier list, while filters and orders accumulate.
    if (key == QLatin1String("select")) {
      auto select = parseSelect(value);
      if (!select) return std::unexpected(select.error());
      request.select = std::move(*select);
      request.selectGiven = true;
      continue;
    }
    if (key == QLatin1String("columns") || key == QLatin1String("on_conflict")) {
      auto names = parseNameList(key, value);
      if (!names) return std::unexpected(names.error());
      (key == QLatin1String("columns") ? request.columns : request.onConflict) = *names;
      continue;
    }
    // Skipped here so the key is not read as a filter on a column named `apikey`.
    if (key == QLatin1String("apikey")) continue;  // the API key may travel in the URL

    // The last segment names the parameter and those before it the embed path:
    // `tipos_ingresso.limit=5` limits that embed, and a bare `order` has an empty path.
    QStringList segments = key.split(QLatin1Char('.'));
    const QString last = segments.takeLast();
    if (last == QLatin1String("order") || last == QLatin1String("limit") ||
        last == QLatin1String("offset")) {
      auto path = parsePath(segments, key);
      if (!path) return std::unexpected(path.error());
      if (last == QLatin1String("order")) {
        auto terms = parseOrder(value);
        if (!terms) return std::unexpected(terms.error());
        // Each order key adds its own ScopedOrder, even when another already has the same path.
        request.orders.push_back(ScopedOrder{*path, *terms});
      } else {
        auto number = parseCount(last, value);
        if (!number) return std::unexpected(number.error());
        (last == QLatin1String("limit") ? pagingFor(request, *path).limit
                                        : pagingFor(request, *path).offset) = *number;
      }
      continue;
    }
    if (last == QLatin1String("or") || last == QLatin1String("and")) {
      // `not.or=(...)` negates a group on the requested table, and `a.not.and=(...)` a group on
      // embed `a`.
      const bool negated = !segments.isEmpty() && segments.last() == QLatin1String("not");
      if (negated) segments.removeLast();
      auto path = parsePath(segments, key);
      if (!path) return std::unexpected(path.error());
      auto group = parseGroup(
          last == QLatin1String("or") ? FilterExpression::Kind::Or : FilterExpression::Kind::And,
          negated, value);
      if (!group) return std::unexpected(group.error());
      request.filters.push_back(ScopedFilter{*path, std::move(*group)});
      continue;
    }
    // Any other key is a filter whose last segment is the column: `a.b.preco=gt.10` filters
    // `preco` inside `a.b`.
    auto path = parsePath(segments, key);
    if (!path) return std::unexpected(path.error());
    auto condition = parseCondition(last, value);
    if (!condition) return std::unexpected(condition.error());
    request.filters.push_back(ScopedFilter{*path, std::move(*condition)});
  }
  // With no `select`, one AllColumns item stands for every column.
  if (!request.selectGiven) {
    SelectItem all;
    all.kind = SelectItem::Kind::AllColumns;
    request.select.push_back(all);
  }
  return request;
}

}  // namespace velatto::backend
