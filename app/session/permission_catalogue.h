#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace velatto::session {

struct PermissionEntry {
  QString chave;
  QString nome;  // empty when the catalogue carries no label
  QString descricao;
  QString categoria;
  QString risco;  // advanced entries only: low, medium, high or critical
  QStringList canais;

  [[nodiscard]] bool advanced() const { return !risco.isEmpty(); }
};

// The vocabulary of permission keys (permission_catalogue.json), used to name what a member lacks.
class PermissionCatalogue {
 public:
  static const PermissionCatalogue &instance();

  [[nodiscard]] const QStringList &categories() const { return categories_; }
  [[nodiscard]] qsizetype size() const { return entries_.size(); }
  [[nodiscard]] const PermissionEntry *find(const QString &key) const;

  // How the restricted page names one key, and several ("este recurso" for none).
  [[nodiscard]] QString nameOf(const QString &key) const;
  [[nodiscard]] QString namesOf(const QStringList &keys) const;

 private:
  PermissionCatalogue();
  QStringList categories_;
  QHash<QString, PermissionEntry> entries_;
};

}  // namespace velatto::session
