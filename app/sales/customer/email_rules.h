#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velatto::sales {

// The e-mail syntax of the e-mail field (trimmed, lower-cased): at most 254 characters, no two dots
// in a row, no dot at either end nor right before "@", a local part of letters, digits and
// . _ % + -, and a domain of labels ending in one of at least two letters.
[[nodiscard]] bool emailSyntaxValid(const QString &text);

// The looser check of "Criar Cliente": text without blanks or "@", "@", such text, a dot, such
// text.
[[nodiscard]] bool emailLooselyValid(const QString &text);

// The part after the "@" (lower case), empty without one.
[[nodiscard]] QString emailDomain(const QString &text);

// The most common webmail domains in Brazil (the suggestions) and the well-known consumer and
// academic domains accepted without confirmation (the first list among them).
[[nodiscard]] const QStringList &commonWebmailDomains();
[[nodiscard]] const QStringList &wellKnownEmailDomains();

// Levenshtein distance; lengths differing by more than 3 count as far (a large number).
[[nodiscard]] int domainDistance(const QString &a, const QString &b);

// The common domain a typed domain is probably a slip of (1 or 2 edits away); none when the domain
// is one of them or none is that close.
[[nodiscard]] std::optional<QString> suggestedDomain(const QString &domain);

// Whether the domain must be confirmed by typing the e-mail again: no suggestion and not a
// well-known domain.
[[nodiscard]] bool domainNeedsConfirmation(const QString &domain);

}  // namespace velatto::sales
