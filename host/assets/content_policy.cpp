/*
 * Builds each HTML response's Content-Security-Policy and writes it into the document.
 * policyForDocument extends script-src with the document's inline hashes and the nonce, and
 * makeNonce draws the random value. prepareDocument inserts the policy meta tag and the
 * nonce-carrying host script right after the opening head tag.
 */
#include "host/assets/content_policy.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace velatto::assets {

QString policyForDocument(const QString &basePolicy, const QStringList &scriptHashes,
                          const QString &nonce) {
  QStringList extra = scriptHashes;
  if (!nonce.isEmpty()) extra << QStringLiteral("'nonce-") + nonce + QStringLiteral("'");
  QStringList directives;
  bool sawScriptSrc = false;
  for (QString directive : basePolicy.split(u';', Qt::SkipEmptyParts)) {
    directive = directive.trimmed();
    if (directive.isEmpty()) continue;
    // Only the first word is compared, so "script-src-elem" does not match. Example: the base
    // "default-src 'self'; script-src 'self'" with nonce N becomes "default-src 'self'; script-src
    // 'self' 'nonce-N'".
    if (directive.section(u' ', 0, 0) == QStringLiteral("script-src") && !extra.isEmpty()) {
      directive += u' ' + extra.join(u' ');
      sawScriptSrc = true;
    }
    directives << directive;
  }
  // When the base policy has no script-src, a new one is appended that starts from 'self'.
  if (!sawScriptSrc && !extra.isEmpty()) {
    directives << QStringLiteral("script-src 'self' ") + extra.join(u' ');
  }
  return directives.join(QStringLiteral("; "));
}

QString makeNonce() {
  QByteArray bytes(16, Qt::Uninitialized);
  // Four 32-bit random values fill the 16 bytes; base64 turns them into a 24-character string.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
  return QString::fromLatin1(bytes.toBase64());
}

QByteArray prepareDocument(const QByteArray &html, const QString &policy, const QString &nonce,
                           const QByteArray &hostScript) {
  QByteArray head = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                    policy.toHtmlEscaped().toUtf8() + "\">";
  if (!hostScript.isEmpty()) {
    head += "<script nonce=\"" + nonce.toUtf8() + "\">" + hostScript + "</script>";
  }
  static const QRegularExpression headTag(QStringLiteral("<head(\\s[^>]*)?>"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QString text = QString::fromUtf8(html);
  const auto match = headTag.match(text);
  if (match.hasMatch()) {
    QByteArray out = html;
    // The match offset counts UTF-16 units of the decoded text; re-encoding that prefix converts
    // it into a byte offset into the original html.
    const auto at = QString(text.left(match.capturedEnd())).toUtf8().size();
    out.insert(at, head);
    return out;
  }
  // No <head>: the policy must still come before anything else.
  return head + html;
}

}  // namespace velatto::assets
