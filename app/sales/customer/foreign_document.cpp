/*
 * Converts between DocumentType, its stored name and its on-screen label, and checks and
 * normalizes a foreign document number. documentTypeName and documentTypeFromName are inverses
 * over the three names. documentProblem checks the trimmed text in a fixed order: empty, shorter
 * than 5, longer than 20, then the allowed characters.
 */
#include "app/sales/customer/foreign_document.h"

#include <QRegularExpression>

namespace velatto::sales {

QString documentTypeName(DocumentType type) {
  switch (type) {
    case DocumentType::Passaporte:
      return QStringLiteral("passaporte");
    case DocumentType::DocEstrangeiro:
      return QStringLiteral("doc_estrangeiro");
    case DocumentType::Cpf:
      break;
  }
  // Cpf breaks out of the switch to reach this shared return, so it maps to "cpf".
  return QStringLiteral("cpf");
}

std::optional<DocumentType> documentTypeFromName(const QString &name) {
  // The match is exact and case-sensitive, so "CPF" or " cpf" gives no type.
  if (name == u"cpf") return DocumentType::Cpf;
  if (name == u"passaporte") return DocumentType::Passaporte;
  if (name == u"doc_estrangeiro") return DocumentType::DocEstrangeiro;
  return std::nullopt;
}

QString documentTypeLabel(DocumentType type) {
  switch (type) {
    case DocumentType::Passaporte:
      return QStringLiteral("Passaporte");
    case DocumentType::DocEstrangeiro:
      return QStringLiteral("Documento de identidade");
    case DocumentType::Cpf:
      break;
  }
  // A CPF has no label of its own here; the dialog shows "CPF *" for it.
  return {};
}

QString normalizeDocument(const QString &text) {
  return text.simplified().toUpper();
}

std::optional<QString> documentProblem(const QString &text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("Número do documento é obrigatório");
  // The lengths are counted on the trimmed text. For example, "  AB12 " has 4 characters and is
  // too short.
  if (trimmed.size() < 5) return QStringLiteral("Número do documento muito curto");
  if (trimmed.size() > 20) return QStringLiteral("Número do documento muito longo");
  // The first character must be a letter or digit. After it, letters, digits, white space and
  // hyphens may follow, so "-123AB" is refused and "AB 123-4" passes.
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9\\s\\-]*$"));
  if (!shape.match(trimmed).hasMatch()) return QStringLiteral("Use apenas letras, números e hífen");
  return std::nullopt;
}

}  // namespace velatto::sales
