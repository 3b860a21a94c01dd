/*
 * Checks a new password against the checklist rules and gives them as JSON for the form, where
 * "valid" is true only when all five hold.
 */
#include "app/session/password_rules.h"

#include <algorithm>

namespace velatto::session {

namespace {

template <typename Test>
bool any(const QString &text, Test test) {
  return std::any_of(text.begin(), text.end(), test);
}

}  // namespace

QJsonObject PasswordChecklist::toJson() const {
  return QJsonObject{{"length", length}, {"upper", upper}, {"lower", lower},
                     {"digit", digit},   {"match", match}, {"valid", allMet()}};
}

// Letters and digits are the ASCII ones, as the page's rules always counted them.
PasswordChecklist passwordChecklist(const QString &nova, const QString &confirmacao) {
  PasswordChecklist rules;
  // size() counts UTF-16 units; "Abcdefg1" with the same confirmation meets every rule.
  rules.length = nova.size() >= 8;
  rules.upper = any(nova, [](QChar c) { return c >= u'A' && c <= u'Z'; });
  rules.lower = any(nova, [](QChar c) { return c >= u'a' && c <= u'z'; });
  rules.digit = any(nova, [](QChar c) { return c >= u'0' && c <= u'9'; });
  // Two empty fields do not count as matching.
  rules.match = !nova.isEmpty() && nova == confirmacao;
  return rules;
}

}  // namespace velatto::session
