#pragma once

#include <QString>

#include <optional>

namespace velatto::backend {

// What bcrypt cannot keep: text past a NUL never reaches the database (libpq passes C strings)
// and only the first 72 bytes count. Such passwords are refused, never silently shortened.
enum class PasswordProblem { ContainsNul, TooLong };

constexpr qsizetype kMaxPasswordBytes = 72;

std::optional<PasswordProblem> passwordProblem(const QString &password);

}  // namespace velatto::backend
