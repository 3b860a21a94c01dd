#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velatto::sales {

// The e-mail field both customer dialogs share: its text, the suggestion of a common domain, the
// confirmation an uncommon domain asks for and the warning for a domain that receives no mail.
// Messages show only after the field was left once.
class EmailField {
 public:
  explicit EmailField(bool required) : required_(required) {}

  // Typing brings back a dismissed suggestion and clears the domain warning.
  void type(const QString &text);
  // Leaving the field: the domain to ask about when the text is valid and the domain differs
  // from the last one asked about.
  std::optional<QString> leave();
  void typeConfirmation(const QString &text);
  // Replaces the domain with the suggested one, keeping the part before the "@".
  bool acceptSuggestion();
  void dismissSuggestion();
  // The answer about a domain (late answers for another domain are ignored).
  void setDomainAnswer(const QString &domain, bool receivesMail);

  [[nodiscard]] const QString &text() const { return text_; }
  [[nodiscard]] QString domain() const;
  [[nodiscard]] std::optional<QString> suggestion() const;
  [[nodiscard]] bool needsConfirmation() const;
  // Required: not blank, valid and confirmed when asked; optional: also when blank.
  [[nodiscard]] bool valid() const;
  [[nodiscard]] QJsonObject snapshot() const;

 private:
  bool required_;
  QString text_;
  QString confirmation_;
  bool left_ = false;
  bool suggestionDismissed_ = false;
  QString lastChecked_;
  QString refusedDomain_;  // the domain the backend said receives no mail
};

}  // namespace velatto::sales
