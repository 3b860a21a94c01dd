#pragma once

#include <QJsonObject>
#include <QString>

namespace velatto::session {

// The rules a new password must meet, each shown as a line of the checklist.
struct PasswordChecklist {
  bool length = false;  // at least 8 characters
  bool upper = false;   // a capital letter
  bool lower = false;   // a small letter
  bool digit = false;   // a digit
  bool match = false;   // confirmation typed and equal

  [[nodiscard]] bool allMet() const { return length && upper && lower && digit && match; }
  [[nodiscard]] QJsonObject toJson() const;
};

[[nodiscard]] PasswordChecklist passwordChecklist(const QString &nova, const QString &confirmacao);

}  // namespace velatto::session
