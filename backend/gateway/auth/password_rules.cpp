/*
 * Checks for NUL first, then the UTF-8 length: 40 characters "é" make 80 bytes, over the 72
 * allowed.
 */
#include "gateway/auth/password_rules.h"

namespace velatto::backend {

std::optional<PasswordProblem> passwordProblem(const QString &password) {
  if (password.contains(QChar(0))) return PasswordProblem::ContainsNul;
  if (password.toUtf8().size() > kMaxPasswordBytes) return PasswordProblem::TooLong;
  return std::nullopt;
}

}  // namespace velatto::backend
