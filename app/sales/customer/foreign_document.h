#pragma once

#include <QString>

#include <optional>

namespace velatto::sales {

// The kinds of document a customer may be registered with.
enum class DocumentType { Cpf, Passaporte, DocEstrangeiro };

[[nodiscard]] QString documentTypeName(DocumentType type);
// `cpf`, `passaporte` or `doc_estrangeiro`; anything else is none.
[[nodiscard]] std::optional<DocumentType> documentTypeFromName(const QString &name);
// "Passaporte" or "Documento de identidade" (empty for a CPF).
[[nodiscard]] QString documentTypeLabel(DocumentType type);

// A foreign document as stored: trimmed, upper case, runs of white space as one blank.
[[nodiscard]] QString normalizeDocument(const QString &text);
// The message of the first rule a foreign document number breaks; none when it is acceptable.
[[nodiscard]] std::optional<QString> documentProblem(const QString &text);

}  // namespace velatto::sales
