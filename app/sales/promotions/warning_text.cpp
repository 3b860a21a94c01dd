/*
 * Prepares promotion warnings for display. warningText() sends text that contains a start-tag
 * shape through cleanMarkup() and passes other text through unchanged. cleanMarkup() makes one
 * left-to-right pass: it copies valid entities, skips comments, rebuilds kept tags without
 * attributes, skips dropped elements whole, discards other tags but keeps their content, and
 * escapes every other special character.
 */
#include "app/sales/promotions/warning_text.h"

#include <QRegularExpression>
#include <QSet>

namespace velatto::sales {

namespace {

// Formatting kept; every attribute is dropped, so nothing can load, link or run.
const QSet<QString> kKept = {"b",  "strong", "i",    "em",    "u",    "s",   "br", "p", "ul",
                             "ol", "li",     "span", "small", "mark", "div", "h3", "h4"};
// Dropped together with their content.
const QSet<QString> kDroppedWithContent = {"script",   "style", "svg",    "math",     "iframe",
                                           "object",   "embed", "form",   "noscript", "template",
                                           "textarea", "title", "select", "frameset", "noembed"};

// The ampersand is not handled here; cleanMarkup() deals with it before calling this.
void appendEscaped(QString &out, QChar c) {
  switch (c.unicode()) {
    case '<':
      out += QLatin1String("&lt;");
      break;
    case '>':
      out += QLatin1String("&gt;");
      break;
    case '"':
      out += QLatin1String("&quot;");
      break;
    case '\'':
      out += QLatin1String("&#39;");
      break;
    default:
      out += c;
  }
}

// The end of a tag starting at `from` ('<'), skipping quoted attribute values; -1 when unclosed.
qsizetype tagEnd(const QString &text, qsizetype from) {
  // A '>' inside a quoted value does not end the tag, so in <p title="a>b"> the end is the last
  // '>'. An unclosed quote runs to the end of the text and gives -1.
  QChar quote;
  for (qsizetype i = from + 1; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'>') {
      return i;
    }
  }
  return -1;
}

}  // namespace

QString cleanMarkup(const QString &markup) {
  static const QRegularExpression entity(
      QStringLiteral("^&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z][a-zA-Z0-9]{1,31});"));
  QString out;
  qsizetype i = 0;
  while (i < markup.size()) {
    const QChar c = markup.at(i);
    // Well-formed entities such as &copy; or &#233; are copied as they are, while a lone
    // ampersand, as in R&D, becomes &amp;.
    if (c == u'&') {
      const auto match = entity.match(QStringView(markup).mid(i));
      if (match.hasMatch()) {
        out += match.captured(0);
        i += match.capturedLength(0);
      } else {
        out += QLatin1String("&amp;");
        ++i;
      }
      continue;
    }
    if (c == u'<' && i + 1 < markup.size()) {
      if (markup.mid(i, 4) == u"<!--") {
        const qsizetype end = markup.indexOf(QLatin1String("-->"), i + 4);
        // An unclosed comment swallows the rest of the text.
        i = end < 0 ? markup.size() : end + 3;
        continue;
      }
      const bool closing = markup.at(i + 1) == u'/';
      const qsizetype nameStart = i + (closing ? 2 : 1);
      // A '<' not followed by a letter, such as "< 5" or "<!x", falls through and is escaped as
      // text.
      if (nameStart < markup.size() && markup.at(nameStart).isLetter()) {
        qsizetype nameEnd = nameStart;
        while (nameEnd < markup.size() &&
               (markup.at(nameEnd).isLetterOrNumber() || markup.at(nameEnd) == u'-'))
          ++nameEnd;
        const QString name = markup.mid(nameStart, nameEnd - nameStart).toLower();
        const qsizetype end = tagEnd(markup, i);
        if (end < 0) {
          // An unclosed tag is text.
          appendEscaped(out, c);
          ++i;
          continue;
        }
        i = end + 1;
        if (!closing && kDroppedWithContent.contains(name)) {
          const QRegularExpression close(QStringLiteral("</%1\\s*>").arg(name),
                                         QRegularExpression::CaseInsensitiveOption);
          const auto found = close.match(markup, i);
          // The closing tag is searched case-insensitively from just after the opening tag, and
          // without one everything to the end is dropped. Nesting is not counted, so the first
          // closing tag ends the skip.
          i = found.hasMatch() ? found.capturedEnd(0) : markup.size();
          continue;
        }
        // Tags outside both sets are dropped while their text stays, so <a href="x">Ver</a> yields
        // Ver.
        if (kKept.contains(name)) {
          if (name == u"br") {
            // A closing br is dropped and an opening one always comes out as <br>; other kept tags
            // come out lowercase, so <B class="x"> becomes <b>.
            if (!closing) out += QLatin1String("<br>");
          } else {
            out += closing ? QStringLiteral("</%1>").arg(name) : QStringLiteral("<%1>").arg(name);
          }
        }
        continue;
      }
    }
    appendEscaped(out, c);
    ++i;
  }
  return out;
}

QJsonObject warningText(const QString &text) {
  static const QRegularExpression startTag(QStringLiteral("<[a-zA-Z]"));
  // Only a '<' followed by a letter counts as markup, so "3 < 5" stays plain with html false.
  if (startTag.match(text).hasMatch()) {
    return QJsonObject{{"html", true}, {"texto", cleanMarkup(text)}};
  }
  return QJsonObject{{"html", false}, {"texto", text}};
}

}  // namespace velatto::sales
