/*
 * Provides stateless e-mail checks: syntax validation, domain extraction and a typo detector. The
 * detector measures a typed domain by edit distance against the common webmail list.
 * suggestedDomain and domainNeedsConfirmation both build on domainDistance. A domain with a
 * suggestion or on the well-known list needs no confirmation, and any other domain does.
 */
#include "app/sales/customer/email_rules.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace velatto::sales {

namespace {

// Returned for lengths differing by more than 3, far above the 2 edits suggestedDomain accepts.
constexpr int kFar = 1000;

}  // namespace

bool emailSyntaxValid(const QString &text) {
  const QString email = text.trimmed().toLower();
  if (email.isEmpty() || email.size() > 254) return false;
  // These dot rules are checked separately because the local-part pattern allows dots anywhere.
  if (email.contains(QLatin1String("..")) || email.startsWith(u'.') || email.endsWith(u'.') ||
      email.contains(QLatin1String(".@")))
    return false;
  static const QRegularExpression form(
      QStringLiteral("^[a-z0-9._%+-]+@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\.)+[a-z]{2,}$"));
  return form.match(email).hasMatch();
}

bool emailLooselyValid(const QString &text) {
  static const QRegularExpression form(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
  return form.match(text.trimmed()).hasMatch();
}

QString emailDomain(const QString &text) {
  const QString email = text.trimmed().toLower();
  const qsizetype at = email.lastIndexOf(u'@');
  return at < 0 ? QString() : email.mid(at + 1);
}

const QStringList &commonWebmailDomains() {
  static const QStringList domains{
      QStringLiteral("gmail.com"),    QStringLiteral("hotmail.com"), QStringLiteral("outlook.com"),
      QStringLiteral("yahoo.com.br"), QStringLiteral("yahoo.com"),   QStringLiteral("icloud.com"),
      QStringLiteral("live.com"),     QStringLiteral("bol.com.br"),  QStringLiteral("uol.com.br")};
  return domains;
}

const QStringList &wellKnownEmailDomains() {
  static const QStringList domains =
      commonWebmailDomains() +
      QStringList{QStringLiteral("hotmail.com.br"), QStringLiteral("outlook.com.br"),
                  QStringLiteral("live.com.br"),    QStringLiteral("terra.com.br"),
                  QStringLiteral("ig.com.br"),      QStringLiteral("globo.com"),
                  QStringLiteral("globomail.com"),  QStringLiteral("r7.com"),
                  QStringLiteral("msn.com"),        QStringLiteral("me.com"),
                  QStringLiteral("mac.com"),        QStringLiteral("aol.com"),
                  QStringLiteral("protonmail.com"), QStringLiteral("proton.me"),
                  QStringLiteral("zoho.com"),       QStringLiteral("gmx.com"),
                  QStringLiteral("yandex.com"),     QStringLiteral("mail.com"),
                  QStringLiteral("usp.br"),         QStringLiteral("unicamp.br"),
                  QStringLiteral("ufmg.br"),        QStringLiteral("ufrj.br"),
                  QStringLiteral("unesp.br")};
  return domains;
}

int domainDistance(const QString &a, const QString &b) {
  // The table is skipped for distant lengths. For example, a 13-character domain against
  // "gmail.com" returns kFar at once.
  if (std::abs(a.size() - b.size()) > 3) return kFar;
  // Two rows of the dynamic-programming table suffice, and after each swap previous holds the row
  // just filled.
  QList<int> previous(b.size() + 1);
  QList<int> current(b.size() + 1);
  for (qsizetype j = 0; j <= b.size(); ++j) previous[j] = static_cast<int>(j);
  for (qsizetype i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<int>(i);
    for (qsizetype j = 1; j <= b.size(); ++j) {
      const int substitution = previous[j - 1] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  // With an empty a the loop never runs and the result is b's length.
  return previous[b.size()];
}

std::optional<QString> suggestedDomain(const QString &domain) {
  if (domain.isEmpty() || commonWebmailDomains().contains(domain)) return std::nullopt;
  int best = kFar;
  std::optional<QString> suggestion;
  for (const auto &candidate : commonWebmailDomains()) {
    const int distance = domainDistance(domain, candidate);
    // Strict less-than keeps the earlier candidate on ties, so list order decides between equally
    // close domains.
    if (distance < best) {
      best = distance;
      suggestion = candidate;
    }
  }
  // For example, "gmai.com" is 1 edit from "gmail.com" and is suggested. A domain 3 or more edits
  // from every candidate gets nothing.
  if (best < 1 || best > 2) return std::nullopt;
  return suggestion;
}

bool domainNeedsConfirmation(const QString &domain) {
  // For example, "terra.com.br" is well known and "gmai.com" has a suggestion, so neither needs
  // confirmation. "empresa.com.br" has neither and must be confirmed.
  return !suggestedDomain(domain) && !wellKnownEmailDomains().contains(domain);
}

}  // namespace velatto::sales
